// A stand-in ordering module: Inicjalizacja writes the file it was loaded from, the login and the data
// source it was given into the file that VEYZAM_TRACE names, so that a test sees which copy was loaded.
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

extern "C" __attribute__((visibility("default"))) void PokazBlad(char* text, int size)
{
    if (text && size > 0)
        std::snprintf(text, size_t(size), "%s", "blad modulu");
}

extern "C" __attribute__((visibility("default"))) int Inicjalizacja(unsigned long, void*, int, const char* user,
                                                                    const char*, const char* dsn)
{
    const char* trace = std::getenv("VEYZAM_TRACE");
    if (!trace)
        return 0;
    Dl_info info{};
    dladdr(reinterpret_cast<void*>(&Inicjalizacja), &info);
    FILE* f = std::fopen(trace, "a");
    if (!f)
        return 0;
    std::fprintf(f, "%s|%s|%s\n", info.dli_fname ? info.dli_fname : "", user ? user : "", dsn ? dsn : "");
    std::fclose(f);
    return 1;
}
