// A shared library without the module entry.
extern "C" int some_other_symbol()
{
    return 7;
}
