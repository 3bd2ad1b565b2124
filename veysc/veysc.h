/*
 * veysc - the smart-card reader library.
 *
 * The library watches the PC/SC card readers (pcsc-lite) on a worker thread of its own, reads the
 * UID of contactless cards and the data object of pupils' electronic ID cards, and tells one host
 * thread about every event by a posted message. Its state and the (sleeping) worker thread are
 * created when the library is loaded; the worker begins to watch the readers after
 * startSmartCardWorker().
 *
 * Types: the integer types below are those of pcsc-lite on this platform (DWORD = unsigned long,
 * LONG = long, BYTE = unsigned char, UINT = unsigned int), so this header does not need the PC/SC
 * headers. Result codes are PC/SC codes such as 0x80100008 (SCARD_E_INSUFFICIENT_BUFFER).
 *
 * ---------------------------------------------------------------------------------------------
 * Card messages
 * ---------------------------------------------------------------------------------------------
 * Eight event kinds, each a message of its own name:
 *
 *   kind  name                     message id   wParam        lParam
 *   1     "MSG_CARD_INSERTED"      0xC001       result code   step code (1..38)
 *   2     "MSG_CARD_REMOVED"       0xC002       result code   step code
 *   3     "MSG_READER_DETECTED"    0xC003       result code   step code
 *   4     "MSG_READER_UNDETECTED"  0xC004       result code   step code
 *   5     "MSG_SERVICE_ACTIVE"     0xC005       result code   step code
 *   6     "MSG_SERVICE_INACTIVE"   0xC006       result code   step code
 *   7     "MSG_UNKNOWN_CARD"       0xC007       result code   step code
 *   8     "MSG_ERROR"              0xC008       result code   step code
 *
 * setCardMsgId(kind) registers the kind's message and returns its id; the id of a name is the
 * same for every caller in the process (VEYSC_MSG_BASE + kind), so every module of the host that
 * registers a kind holds the same id. A kind that nobody registered is never posted.
 *
 * A reader unplugged with an accepted card in it reports that card removed (MSG_CARD_REMOVED, step
 * 38); the reader list is then read again, which reports MSG_READER_UNDETECTED (step 5) when no
 * reader is left. A reader plugged in again is watched within about five seconds (after
 * MSG_READER_DETECTED, step 7, when it is the only one), and a card already in it is handled as
 * inserted.
 *
 * ---------------------------------------------------------------------------------------------
 * How a host thread receives the messages (thread-message layer)
 * ---------------------------------------------------------------------------------------------
 * The worker "posts a thread message" to the thread named by setDestinationTid(). A thread id is
 * any non-zero number the host chooses to name its receiving thread (normally gettid() of that
 * thread). The host names where such messages go by registering a message sink for that id:
 *
 *     setThreadMessageSink(threadId, sink, context);
 *
 * Every message posted to threadId is then handed to sink(message id, wParam, lParam, context),
 * one call at a time, in the order the worker posted them. The sink is called on the worker
 * thread: it must only queue the message for the receiving thread and return (for example
 * QCoreApplication::postEvent to an object living in that thread); it must not block. A message
 * posted to a thread id without a sink is lost, as a post to a thread without a message queue.
 *
 * setThreadMessageSink(threadId, NULL, NULL) removes the sink; when it returns, the old sink is not
 * running and will not be called again, so the host may then destroy what `context` points to.
 * A sink may call any export of this library, also setThreadMessageSink.
 *
 * Typical host (the card-reader thread of the main program):
 *     for (int k = 1; k <= 8; ++k) ids[k] = setCardMsgId(k);
 *     setThreadMessageSink(tid, &QueueCardMessage, receiver);   // before the first post
 *     enableMsgPosting(1);
 *     setDestinationTid(tid);
 *     startSmartCardWorker();
 *     setCardType(0);   // or 1 for pupils' ID cards
 *     ... on ids[1] (card inserted): getUidLen()/getUid(), or getDataLen()/getData()
 *     ... on any message: getErrorInfo(buffer, &length, (long)wParam)
 *
 * ---------------------------------------------------------------------------------------------
 * Ending
 * ---------------------------------------------------------------------------------------------
 * stopSmartCardWorker() and unloading the library end the worker: no message is posted once they
 * have begun, the connected card is left as it is (SCARD_LEAVE_CARD), the PC/SC context is released
 * and the UID is freed; they return when the worker has ended. A worker blocked inside the card
 * service for more than 10 seconds is let go: it ends by itself when the service returns, and the
 * library then stays in memory until the process ends (unloading it does nothing, and loading it
 * again gives the same, stopped, state). Called from a message sink, stopSmartCardWorker
 * returns at once and the worker ends when the sink returns. The worker cannot be started again
 * until the library is loaded anew.
 */
#ifndef VEYSC_H
#define VEYSC_H

#include <stdint.h>

#if defined(VEYSC_BUILDING_LIBRARY)
#define VEYSC_API __attribute__((visibility("default")))
#else
#define VEYSC_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Id of the message of kind k (1..8) is VEYSC_MSG_BASE + k. */
#define VEYSC_MSG_BASE 0xC000u

/* Event kinds, the argument of setCardMsgId. */
#define VEYSC_CARD_INSERTED 1
#define VEYSC_CARD_REMOVED 2
#define VEYSC_READER_DETECTED 3
#define VEYSC_READER_UNDETECTED 4
#define VEYSC_SERVICE_ACTIVE 5
#define VEYSC_SERVICE_INACTIVE 6
#define VEYSC_UNKNOWN_CARD 7
#define VEYSC_ERROR 8

/* Receives the messages posted to one thread id (see "How a host thread receives the messages"). */
typedef void (*VeyscMessageSink)(unsigned int message, uintptr_t wParam, intptr_t lParam, void* context);

/* Registers the message of a kind 1..8 and returns its id; 0 for any other kind. */
VEYSC_API unsigned int setCardMsgId(int kind);
/* The thread that receives the messages; 0 = none. */
VEYSC_API void setDestinationTid(unsigned long threadId);
/* 1 = post messages; any other value = post nothing. */
VEYSC_API void enableMsgPosting(int enable);
/* Lets the worker begin; it starts within a second. */
VEYSC_API void startSmartCardWorker(void);
/* Ends the worker for good (see "Ending"). */
VEYSC_API void stopSmartCardWorker(void);
/* 0 = contactless cards (UID), 1 = pupils' contact ID cards (data object), other = refuse all. */
VEYSC_API void setCardType(int type);

/* Length in bytes of the last UID read (0 before any). */
VEYSC_API unsigned long getUidLen(void);
/* Copies the last UID (raw bytes, no terminator), *length = its length, result 0. A null buffer or
 * *length smaller than the UID: 0x80100008 and *length = the UID's length, nothing written. */
VEYSC_API long getUid(unsigned char* buffer, unsigned long* length);

/* Length of one field (0..8) of the last ID card read, as getData gives it. */
VEYSC_API unsigned long getDataLen(int field);
/* One field of the last ID card read as text: exactly getDataLen(field) bytes, no terminator;
 * *length = that count, result 0. Buffer rule as for getUid. */
VEYSC_API long getData(char* buffer, unsigned long* length, int field);

/* The English text of a PC/SC code with its terminating zero; *length = the text's length without
 * the zero, result 0. A null buffer or *length not larger than the text's length: 0x80100008 and
 * *length = the text's length. */
VEYSC_API long getErrorInfo(char* buffer, unsigned long* length, long code);
/* The code of the last event (0 for success events; -1 after the worker has ended). */
VEYSC_API long getLastErrorCode(void);
/* getErrorInfo for the last error code. */
VEYSC_API long getLastErrorInfo(char* buffer, unsigned long* length);

/* Sends the messages posted to threadId to sink (NULL removes it). Returns 1, or 0 for thread
 * id 0. */
VEYSC_API int setThreadMessageSink(unsigned long threadId, VeyscMessageSink sink, void* context);

#ifdef __cplusplus
}
#endif

#endif /* VEYSC_H */
