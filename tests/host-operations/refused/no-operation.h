// An interface without operations, as a header whose declarations the generator cannot read.
class IVarnelHostSample {
public:
    int Count(int start);
};
