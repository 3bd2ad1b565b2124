// A stand-in for the login library: the user commands' exports answer what the test sets, and record
// how they were called. Stage one's tests set the login's answer (VEY_STANDIN_LD, a number) and a
// marker in small letters (VEY_STANDIN_MARKER=lower) through the environment.
#define ATVEY_BUILDING
#include "VEYAuth/atvey.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
int g_mu = 1;
bool g_pc = true, g_ca = false, g_wm = false;
std::string g_calls;
void Record(const char* call)
{
    if (!g_calls.empty())
        g_calls += ' ';
    g_calls += call;
}
} // namespace

extern "C" {

ATVEY_EXPORT void StandinSet(int mu, bool pc, bool ca, bool wm)
{
    g_mu = mu;
    g_pc = pc;
    g_ca = ca;
    g_wm = wm;
    g_calls.clear();
}

ATVEY_EXPORT const char* StandinCalls()
{
    return g_calls.c_str();
}

ATVEY_EXPORT bool Init(int)
{
    return true;
}

ATVEY_EXPORT int LD(const char*, const char*)
{
    const char* answer = std::getenv("VEY_STANDIN_LD");
    return answer ? std::atoi(answer) : 0;
}

ATVEY_EXPORT bool IA(int)
{
    return false;
}

ATVEY_EXPORT int MU(void)
{
    Record("MU");
    return g_mu;
}

ATVEY_EXPORT bool PC(int userId)
{
    char text[32];
    std::snprintf(text, sizeof text, "PC(%d)", userId);
    Record(text);
    return g_pc;
}

ATVEY_EXPORT bool CA(int currentUserId)
{
    char text[32];
    std::snprintf(text, sizeof text, "CA(%d)", currentUserId);
    Record(text);
    return g_ca;
}

ATVEY_EXPORT bool WM(void)
{
    Record("WM");
    return g_wm;
}

ATVEY_EXPORT AtveyText* VR(AtveyText* text)
{
    std::memset(text, 0, sizeof *text);
    std::memcpy(text->text, ATVEY_MARKER, 4);
    const char* marker = std::getenv("VEY_STANDIN_MARKER");
    if (marker && std::strcmp(marker, "lower") == 0)
        for (int i = 0; i < 4; ++i)
            text->text[i] = char(std::tolower(static_cast<unsigned char>(text->text[i])));
    return text;
}
}
