#!/usr/bin/python3
"""Writes the data files of the virtual pupil's ID cards used by the veysc tests.

Each file is the content of the card's elementary file 0002: a DER-encoded signed object whose
encapsulated content (identifier 1.2.616.1.101.4.1.1.1) is an OCTET STRING holding the pupil's
data. Run it in this folder to write the .bin files again; the tests read the files as they are.
"""
import os


def length(n):
    if n < 0x80:
        return bytes([n])
    body = n.to_bytes((n.bit_length() + 7) // 8, "big")
    return bytes([0x80 | len(body)]) + body


def tlv(tag, content):
    return bytes([tag]) + length(len(content)) + content


def seq(*items):
    return tlv(0x30, b"".join(items))


def utf8(text):
    return tlv(0x0C, text.encode("utf-8"))


def printable(text):
    return tlv(0x13, text.encode("ascii"))


def oid(hexstr):
    return tlv(0x06, bytes.fromhex(hexstr))


SIGNED_DATA = "2A864886F70D010702"          # 1.2.840.113549.1.7.2
SHA256 = "608648016503040201"              # 2.16.840.1.101.3.4.2.1
PUPIL_DATA = "2A84680165040101 01".replace(" ", "")   # 1.2.616.1.101.4.1.1.1


def pupil(version=1, number="A1234567", school="Szkoła Podstawowa nr 12 im. Marii Skłodowskiej-Curie w Łodzi",
          surnames=("Kowalska", "Nowak"), names=("Anna", "Maria"), field5="12345/2024", field6="S",
          field7="05210112345", field8="20240901000000Z", field5_tag=0x13):
    return seq(
        tlv(0x02, bytes([version])),
        printable(number),
        utf8(school),
        seq(*[utf8(s) for s in surnames]),
        seq(*[utf8(n) for n in names]),
        tlv(field5_tag, field5.encode("ascii")),
        printable(field6),
        printable(field7),
        tlv(0x18, field8.encode("ascii")),
    )


def signed(content, content_oid=PUPIL_DATA, filler=b"", digest_count=5):
    """A signed object: algorithms, the encapsulated content, and a certificate-like tail."""
    algorithms = tlv(0x31, b"".join(seq(oid(SHA256), b"\x05\x00") for _ in range(digest_count)))
    encapsulated = seq(oid(content_oid), filler + tlv(0xA0, tlv(0x04, content)))
    certificate = tlv(0xA0, seq(tlv(0x02, bytes(range(1, 17))), tlv(0x03, b"\x00" + bytes(96))))
    body = seq(tlv(0x02, b"\x03"), algorithms, encapsulated, certificate)
    return seq(oid(SIGNED_DATA), tlv(0xA0, body))


def write(name, data):
    with open(name, "wb") as f:
        f.write(data)
    print("%-32s %4d bytes" % (name, len(data)))


def main():
    os.chdir(os.path.dirname(os.path.abspath(__file__)))

    # The pupil's data run past byte 255, so both READ BINARY answers are needed.
    write("idcard-valid.bin", signed(pupil()))

    # Three surnames (the third is passed over); the first given name fills all 24 bytes.
    write("idcard-three-names.bin", signed(pupil(version=200, surnames=("Kowalska", "Nowak", "Wiśniewska"),
                                                 names=("Maksymilianaleksandrowic", "Jan"), field7="7")))

    # Values longer than their fields are cut.
    write("idcard-long-values.bin", signed(pupil(version=7, number="ABCDEFGHIJKLMNOPQRSTUVWXYZ",
                                                 school="Zespół Szkół " * 9, surnames=("X" * 40,),
                                                 names=("Y" * 30, "Z" * 30), field5="0123456789ABCDEFGHIJ",
                                                 field6="TUV", field7="0123456789012345",
                                                 field8="20240901123456.123456Z")))

    # Field 5 carries a UTF8String where a PrintableString belongs: fields 0 to 4 are read, then the
    # parse fails.
    write("idcard-damaged.bin", signed(pupil(field5_tag=0x0C)))

    # The OCTET STRING starts beyond byte 254 of the data (a long element stands before it).
    write("idcard-beyond-limit.bin", signed(pupil(), filler=printable("F" * 230)))

    # Another content identifier: no data object at all.
    write("idcard-other-oid.bin", signed(pupil(), content_oid="2A864886F70D010701"))

    # The file ends inside the school name.
    full = signed(pupil())
    write("idcard-truncated.bin", full[:full.index("Szkoła".encode("utf-8")) + 10])

    # The school name claims 4 GB: the parse must stop at the end of the data.
    good = signed(pupil())
    school = "Szkoła Podstawowa".encode("utf-8")
    at = good.index(school) - 2
    write("idcard-huge-length.bin", good[:at + 1] + b"\x84\xFF\xFF\xFF\xF0" + good[at + 2:])


if __name__ == "__main__":
    main()
