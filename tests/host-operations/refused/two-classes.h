// Two classes in one header: which of them is the interface is not the generator's guess.
class IVarnelHostSample {
public:
    virtual int Count(int start) = 0;
};

class IVarnelHostOther {
public:
    virtual int Count(int start) = 0;
};
