/* Login library libatvey.so: its eight exports, found with dlsym by these plain names.
 *
 * Calling order: VR right after loading (the marker must equal ATVEY_MARKER); Init when the data
 * source names a database; LD after the program's own SQL Server connection (-1 refused, 0 single-user
 * mode, else the logged-in USER_ID, then IA with it); MU, PC, WM and CA from the user menu.
 * Texts are UTF-8. Usable from C and C++. */
#ifndef ATVEY_H
#define ATVEY_H

#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The compatibility marker: four capital letters, the same on both sides. */
#define ATVEY_MARKER "VEYA"

/* The caller's text object that VR fills with the marker. */
typedef struct AtveyText {
    char text[16];
} AtveyText;

#if defined(ATVEY_BUILDING)
#define ATVEY_EXPORT __attribute__((visibility("default")))
#else
#define ATVEY_EXPORT
#endif

ATVEY_EXPORT bool Init(int schemaVersion);                   /* always true */
ATVEY_EXPORT int LD(const char* sqlUser, const char* sqlPassword); /* -1, 0 or a USER_ID */
ATVEY_EXPORT bool IA(int userId);                            /* the user is the administrator */
ATVEY_EXPORT int MU(void);                                   /* 1 closed, 2 restart, 0 users not read */
ATVEY_EXPORT bool PC(int userId);                            /* the user changed his password */
ATVEY_EXPORT bool CA(int currentUserId);                     /* the administrator role was handed on */
ATVEY_EXPORT bool WM(void);                                  /* multi-user mode switched on */
ATVEY_EXPORT AtveyText* VR(AtveyText* text);                 /* fills and returns the caller's text */

typedef bool (*AtveyInitFn)(int);
typedef int (*AtveyLDFn)(const char*, const char*);
typedef bool (*AtveyIAFn)(int);
typedef int (*AtveyMUFn)(void);
typedef bool (*AtveyPCFn)(int);
typedef bool (*AtveyCAFn)(int);
typedef bool (*AtveyWMFn)(void);
typedef AtveyText* (*AtveyVRFn)(AtveyText*);

#ifdef __cplusplus
}
#endif

#endif /* ATVEY_H */
