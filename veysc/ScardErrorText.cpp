/*
 * Turns a PC/SC result code into a fixed English text by table lookup. ScardErrorSlot reduces the
 * code to an index and ScardErrorText returns the table entry there. The order of the table and
 * the arithmetic in ScardErrorSlot describe the same layout, so a change to one needs the matching
 * change in the other.
 */
#include "ScardErrorText.h"

#include <cstdint>
#include <string_view>

namespace veysc {

namespace {

// A text is tied to its code by position alone: 0x8010000C gives slot 12, the text about no card
// being in the device. A text inserted or dropped in the middle shifts the meaning of those after
// it. The slots add up as 1 + 47 + 10 + 1 = 59.
constexpr const char* kTexts[kErrorTextSlots] = {
    "Operation completed successfully.",
    // 0x80100001 .. 0x8010002F
    "An internal consistency check failed.",
    "The action was cancelled by an SCardCancel request.",
    "The supplied handle was invalid.",
    "One or more of the supplied parameters could not be properly interpreted.",
    "Registry startup information is missing or invalid.",
    "Not enough memory available to complete this command.",
    "An internal consistency timer has expired.",
    "The data buffer to receive returned data is too small for the returned data.",
    "The specified reader name is not recognized.",
    "The user-specified timeout value has expired.",
    "The smart card cannot be accessed because of other connections outstanding.",
    "The operation requires a Smart Card, but no Smart Card is currently in the device.",
    "The specified smart card name is not recognized.",
    "The system could not dispose of the media in the requested manner.",
    "The requested protocols are incompatible with the protocol currently in use with the smart card.",
    "The reader or smart card is not ready to accept commands.",
    "One or more of the supplied parameters values could not be properly interpreted.",
    "The action was cancelled by the system, presumably to log off or shut down.",
    "An internal communications error has been detected.",
    "An internal error has been detected, but the source is unknown.",
    "An ATR obtained from the registry is not a valid ATR string.",
    "An attempt was made to end a non-existent transaction.",
    "The specified reader is not currently available for use.",
    "The operation has been aborted to allow the server application to exit.",
    "The PCI Receive buffer was too small.",
    "The reader driver does not meet minimal requirements for support.",
    "The reader driver did not produce a unique reader name.",
    "The smart card does not meet minimal requirements for support.",
    "The Smart card resource manager is not running.",
    "The Smart card resource manager has shut down.",
    "An unexpected card error has occurred.",
    "No Primary Provider can be found for the smart card.",
    "The requested order of object creation is not supported.",
    "This smart card does not support the requested feature.",
    "The identified directory does not exist in the smart card.",
    "The identified file does not exist in the smart card.",
    "The supplied path does not represent a smart card directory.",
    "The supplied path does not represent a smart card file.",
    "Access is denied to this file.",
    "The smartcard does not have enough memory to store the information.",
    "There was an error trying to set the smart card file object pointer.",
    "The supplied PIN is incorrect.",
    "An unrecognized error code was returned from a layered component.",
    "The requested certificate does not exist.",
    "The requested certificate could not be obtained.",
    "Cannot find a smart card reader.",
    "A communications error with the smart card has been detected.  Retry the operation.",
    // 0x80100065 .. 0x8010006E
    "The reader cannot communicate with the smart card, due to ATR configuration conflicts.",
    "The smart card is not responding to a reset.",
    "Power has been removed from the smart card, so that further communication is not possible.",
    "The smart card has been reset, so any shared state information is invalid.",
    "The smart card has been removed, so that further communication is not possible.",
    "Access was denied because of a security violation.",
    "The card cannot be accessed because the wrong PIN was presented.",
    "The card cannot be accessed because the maximum number of PIN entry attempts has been reached.",
    "The end of the smart card file has been reached.",
    "The action was cancelled by the user.",
    // any other code
    "Unknown error.",
};

// Runs at compile time. An initializer list that is too short leaves null pointers at the end of
// the table, and the null test finds them before string_view would measure them. Presence and
// length are checked, not the order of the texts.
constexpr bool AllTextsFit()
{
    for (const char* text : kTexts)
        if (text == nullptr || std::string_view(text).size() > kErrorTextMaxLength)
            return false;
    return true;
}
static_assert(AllTextsFit(), "every error text fits its slot");

}  // namespace

int ScardErrorSlot(long code)
{
    // The codes are 32-bit values; take them the same whether the caller's long held them
    // sign-extended or not.
    if (code != static_cast<long>(static_cast<int32_t>(code)) && code != static_cast<long>(static_cast<uint32_t>(code)))
        return kErrorTextSlots - 1;
    // The test above matters where long has 64 bits: 0x8010000C passes both as a positive value
    // and sign-extended, while 0x180100001 goes to the last slot instead of losing its top bits
    // here and passing for 0x80100001.
    const uint32_t value = static_cast<uint32_t>(code);
    if (value == 0)
        return 0;
    // Subtracting 0x80100000, not the first code of the range, leaves slot 0 to success:
    // 0x80100001 gives 1 and 0x8010002F gives 47.
    if (value >= 0x80100001u && value <= 0x8010002Fu)
        return static_cast<int>(value - 0x80100000u);
    // The second range continues right behind the first: 0x80100065 gives 0 + 48 = 48 and
    // 0x8010006E gives 9 + 48 = 57.
    if (value >= 0x80100065u && value <= 0x8010006Eu)
        return static_cast<int>(value - 0x80100065u) + 48;
    // Also reached by codes between the two ranges, such as 0x80100030, and by 0x80100000 itself.
    return kErrorTextSlots - 1;
}

const char* ScardErrorText(long code)
{
    // ScardErrorSlot returns 0 to 58 for every input, so the index needs no check of its own. The
    // text is a string literal: it stays valid and is not to be freed.
    return kTexts[ScardErrorSlot(code)];
}

}  // namespace veysc
