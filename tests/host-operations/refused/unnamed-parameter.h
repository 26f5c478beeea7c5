// A parameter without a name, which the list's declarations need, though its type ends in a word.
class IVarnelHostSample {
public:
    virtual int Count(int start, unsigned int) = 0;
};
