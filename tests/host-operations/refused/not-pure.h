// An operation with a body of its own: a host could leave its slot unfilled.
class IVarnelHostSample {
public:
    virtual int Count(int start) = 0;
    virtual int Default() { return 0; }
};
