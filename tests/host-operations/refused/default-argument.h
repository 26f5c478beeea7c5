// A default argument, which is no part of the operation's type.
class IVarnelHostSample {
public:
    virtual int Count(int start = 1) = 0;
};
