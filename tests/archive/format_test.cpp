// Tests of the on-disk format: header and record layout, catalogue coding,
// the acceptance rules in their order, and cross-checks with Python's zlib.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "TestArchive.h"
#include "archive/PackCatalog.h"
#include "archive/stPackHeader.h"
#include "archive/stPackRecord.h"
#include "support/ScratchDir.h"

using namespace zorvane;
using zvtest::Bytes;
using zvtest::RandomBytes;
using zvtest::TestArchive;

namespace {

// Runs the reader's acceptance rules over a whole file image and returns the
// first one that fails.
PackStatus Accept(const Bytes& file, Bytes* records = nullptr) {
    // Without a whole header nothing else can be read.
    if (file.size() < kPackHeaderSize) {
        return PackStatus::kTooShort;
    }
    const stPackHeader h = stPackHeader::Decode(file.data());
    // CheckPackHeader is given the file length, so only once it passes is catalogPackedSize known
    // to fit. That keeps the copy below within the file.
    PackStatus st = CheckPackHeader(h, file.size());
    if (st != PackStatus::kOk) {
        return st;
    }
    Bytes catalog(file.begin() + kPackHeaderSize,
                  file.begin() + kPackHeaderSize + h.catalogPackedSize);
    // The buffer is catalogSize bytes, which the sizes rule ties to fileNum records of 604 bytes
    // each.
    Bytes out(h.catalogSize);
    st = DecodePackCatalog(h, catalog.data(), out.data());
    // records is filled even when decoding fails.
    if (records) {
        *records = out;
    }
    return st;
}

std::string SourceFile(const std::string& rel) {
    // Falls back to the current directory when ZV_SOURCE_DIR is unset.
    const char* src = std::getenv("ZV_SOURCE_DIR");
    return std::string(src ? src : ".") + "/" + rel;
}

}  // namespace

TEST(PackHeader, EncodesBigEndianFieldsInOrder) {
    // Fields in encoding order: magic, version, fileNum, catalogSize, catalogPackedSize, checksum,
    // key.
    stPackHeader h{kPackMagic, kPackVersion, 3, 0x01020304, 1812, 0xA0B0C0D0, 0x11223344};
    unsigned char b[kPackHeaderSize];
    h.Encode(b);
    EXPECT_EQ(0, std::memcmp(b, "ZPKm", 4));
    // Each 32-bit field goes most significant byte first: fileNum 3 is 0,0,0,3, and
    // catalogPackedSize 1812 = 0x714 is 0,0,7,0x14.
    const unsigned char expected[] = {0x05, 0x07, 0x17, 0x00, 0,    0,    0,    3,
                                      1,    2,    3,    4,    0,    0,    7,    0x14,
                                      0xA0, 0xB0, 0xC0, 0xD0, 0x11, 0x22, 0x33, 0x44};
    EXPECT_EQ(0, std::memcmp(b + 4, expected, sizeof expected));
    // The mask byte is the key's lowest byte, 0x44 of 0x11223344.
    EXPECT_EQ(0x44, h.MaskByte());
    const stPackHeader back = stPackHeader::Decode(b);
    EXPECT_EQ(h.fileNum, back.fileNum);
    EXPECT_EQ(h.catalogPackedSize, back.catalogPackedSize);
    EXPECT_EQ(h.checksum, back.checksum);
    EXPECT_EQ(h.key, back.key);
}

TEST(PackRecord, PlacesFieldsAtTheirOffsetsWithSizeBeforePackedSize) {
    stPackRecord r;
    std::strcpy(r.szFname, "a.txt");
    std::strcpy(r.szOutputPath, "./Foo/");
    r.nOffset = 0x10;
    r.nSize = 0x20;
    r.nPackedSize = 0x30;
    for (int i = 0; i < 16; ++i) {
        r.digest[i] = static_cast<unsigned char>(0xE0 + i);
    }
    r.createDate = {0x0102, 0x03040506, 0x0708};
    r.backupDate = {0x1112, 0x13141516, 0x1718};
    r.permissions = {0x21222324, 0x25262728, 0x29, 0x2A, 0x2B2C, 0x2D2E2F30};
    unsigned char b[kPackRecordSize];
    // Filling with 0xFF first shows that Encode itself writes every byte checked below.
    std::memset(b, 0xFF, sizeof b);
    r.Encode(b);

    EXPECT_STREQ("a.txt", reinterpret_cast<char*>(b));
    // The name field spans offsets 0 to 259, and every byte after the name's end must be zero.
    for (std::size_t i = 5; i < 260; ++i) {
        ASSERT_EQ(0, b[i]) << "name field not zero-filled at " << i;
    }
    EXPECT_STREQ("./Foo/", reinterpret_cast<char*>(b + 260));
    // From offset 520: nOffset, nSize and nPackedSize, four big-endian bytes each, in that order.
    const unsigned char sizes[] = {0, 0, 0, 0x10, 0, 0, 0, 0x20, 0, 0, 0, 0x30};
    EXPECT_EQ(0, std::memcmp(b + 520, sizes, sizeof sizes));
    EXPECT_EQ(0xE0, b[532]);
    EXPECT_EQ(0xEF, b[547]);
    // A date is 8 bytes: 2 bytes of high seconds, 4 of low seconds and 2 of fraction. createDate
    // sits at 548 and backupDate at 580.
    const unsigned char create[] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(0, std::memcmp(b + 548, create, 8));
    const unsigned char backup[] = {0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18};
    EXPECT_EQ(0, std::memcmp(b + 580, backup, 8));
    // The permissions take 16 bytes at 588: two 4-byte fields, two single bytes, then a 2-byte and
    // a 4-byte field.
    const unsigned char perms[] = {0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28,
                                   0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F, 0x30};
    EXPECT_EQ(0, std::memcmp(b + 588, perms, 16));

    stPackRecord back;
    stPackRecord::Decode(b, back);
    EXPECT_STREQ("a.txt", back.szFname);
    EXPECT_STREQ("./Foo/", back.szOutputPath);
    EXPECT_EQ(0x10u, back.nOffset);
    EXPECT_EQ(0x20u, back.nSize);
    EXPECT_EQ(0x30u, back.nPackedSize);
    EXPECT_EQ(0, std::memcmp(r.digest, back.digest, 16));
    EXPECT_TRUE(zvtest::SameDate(r.createDate, back.createDate));
    EXPECT_TRUE(zvtest::SameDate(r.backupDate, back.backupDate));
    EXPECT_TRUE(zvtest::SamePermissions(r.permissions, back.permissions));
}

TEST(PackRecord, StringsWithoutNulAreCutSafely) {
    unsigned char b[kPackRecordSize];
    std::memset(b, 'x', sizeof b);  // no NUL anywhere, not even in the numbers
    stPackRecord r;
    stPackRecord::Decode(b, r);
    // Decode keeps at most 259 bytes of each 260-byte string and ends it with a NUL.
    EXPECT_EQ(259u, std::strlen(r.szFname));
    EXPECT_EQ(259u, std::strlen(r.szOutputPath));
    // The numbers read 'x' bytes as 0x78 each.
    EXPECT_EQ(0x78787878u, r.nSize);

    // Bytes after the NUL carry no meaning.
    std::memset(b, 0, sizeof b);
    std::memcpy(b, "ab\0junk", 7);
    stPackRecord::Decode(b, r);
    EXPECT_STREQ("ab", r.szFname);
    // Decode zero-fills after the NUL, so no junk shows past it.
    EXPECT_EQ(0, r.szFname[3]);
}

TEST(PackCatalog, ChecksumIsTakenBeforeMaskingAndOnlyTheLowKeyByteMasks) {
    const Bytes records(2 * kPackRecordSize, 0x41);
    Bytes plain;
    std::uint32_t plainSum = 0;
    ASSERT_TRUE(EncodePackCatalog(records.data(), records.size(), 0xFFFFFF00, plain, plainSum));
    // A low key byte of 0 leaves the catalogue as zlib made it.
    uLongf n = records.size();
    Bytes back(n);
    ASSERT_EQ(Z_OK, uncompress(back.data(), &n, plain.data(), plain.size()));
    EXPECT_EQ(records, back);
    // The checksum is PackByteSum over the unmasked zlib catalogue.
    EXPECT_EQ(PackByteSum(plain.data(), plain.size()), plainSum);

    Bytes a, b;
    std::uint32_t sumA = 0, sumB = 0;
    ASSERT_TRUE(EncodePackCatalog(records.data(), records.size(), 0x000000A5, a, sumA));
    ASSERT_TRUE(EncodePackCatalog(records.data(), records.size(), 0x7F3C11A5, b, sumB));
    // Keys with the same low byte give identical catalogues and sums, and each stored byte is the
    // plain byte XOR 0xA5.
    EXPECT_EQ(a, b);
    EXPECT_EQ(plainSum, sumA);
    ASSERT_EQ(plain.size(), a.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(plain[i] ^ 0xA5, a[i]);
    }
}

TEST(PackCatalog, ByteSumWrapsModulo2To32) {
    const Bytes ff(16843010, 0xFF);  // 255 x 16843010 = 2^32 + 254
    EXPECT_EQ(254u, PackByteSum(ff.data(), ff.size()));
}

TEST(PackCatalog, EmptyArchiveIsHeaderAndTheStreamOfNothing) {
    TestArchive t;
    const Bytes file = t.Build();
    Bytes expected(1);
    // compressBound(0) sizes the buffer for a zero-byte compress2 at level 9, which is the stream
    // an empty catalogue becomes. The one-byte buffer only gives the call a valid pointer.
    uLongf n = compressBound(0);
    Bytes empty(n);
    compress2(empty.data(), &n, expected.data(), 0, 9);
    // The file is the 28-byte header plus that stream and nothing else.
    ASSERT_EQ(kPackHeaderSize + n, file.size());
    const stPackHeader h = stPackHeader::Decode(file.data());
    EXPECT_EQ(0u, h.fileNum);
    EXPECT_EQ(0u, h.catalogSize);
    EXPECT_EQ(PackStatus::kOk, Accept(file));
}

TEST(PackCatalog, ArchivesDifferingOnlyInUpperKeyBytesDecodeIdentically) {
    TestArchive t;
    t.Add("a", "./", "alpha");
    t.key = 0x00000077;
    const Bytes a = t.Build();
    t.key = 0xABCDEF77;
    const Bytes b = t.Build();
    // Past the 28-byte header the two files agree, so the upper key bytes change no catalogue
    // byte.
    EXPECT_TRUE(std::equal(a.begin() + 28, a.end(), b.begin() + 28));
    Bytes ra, rb;
    EXPECT_EQ(PackStatus::kOk, Accept(a, &ra));
    EXPECT_EQ(PackStatus::kOk, Accept(b, &rb));
    EXPECT_EQ(ra, rb);
}

TEST(PackCatalog, ZlibBoundCoversTheDensestStream) {
    const std::string zeros(8 << 20, '\0');
    // The bound computed from the packed size of 8 MiB of zeros must cover them, yet stay within
    // 2% above.
    const std::string stream = zvtest::Deflate(zeros);
    EXPECT_GE(PackMaxInflatedSize(stream.size()), zeros.size());
    EXPECT_LT(PackMaxInflatedSize(stream.size()), zeros.size() + zeros.size() / 50)
        << "bound far looser than deflate's best ratio";
    EXPECT_GE(PackMaxInflatedSize(zvtest::Deflate("").size()), 0u);
}

// The acceptance rules apply in the order: length, magic, version, sizes,
// catalogue length, checksum, decompression. Each row breaks one rule and,
// where it matters, also a later one, so that the first rule must win.
TEST(PackAcceptance, RulesApplyInOrder) {
    TestArchive t;
    t.Add("one", "./", "first file");
    t.Add("two", "./d/", RandomBytes(300, 7));
    const Bytes good = t.Build();
    ASSERT_EQ(PackStatus::kOk, Accept(good));

    struct Row {
        const char* what;
        std::function<void(stPackHeader&)> tweak;
        PackStatus expected;
    };
    const Row rows[] = {
        {"magic and version wrong",
         [](stPackHeader& h) {
             // Both fields are wrong, and magic is checked first.
             h.magic = 0x5A504B6E;
             h.version = 1;
         },
         PackStatus::kBadMagic},
        {"version wrong, sizes wrong",
         [](stPackHeader& h) {
             // The version is wrong and so are the sizes; the version rule comes first.
             h.version = 0x05071701;
             h.catalogSize += 1;
         },
         PackStatus::kBadVersion},
        {"catalogSize not fileNum x 604", [](stPackHeader& h) { h.catalogSize -= 604; },
         PackStatus::kBadSizes},
        {"fileNum lies with catalogSize",
         [](stPackHeader& h) {
             // fileNum times 604 matches catalogSize, yet the sizes rule still refuses this
             // header.
             h.fileNum = 100000;
             h.catalogSize = 100000 * 604;
         },
         PackStatus::kBadSizes},
        {"catalogPackedSize past the end of file",
         [](stPackHeader& h) { h.catalogPackedSize = 0x7FFFFFFF; }, PackStatus::kCutShort},
        {"checksum off by one", [](stPackHeader& h) { h.checksum += 1; }, PackStatus::kBadChecksum},
        {"key low byte changed", [](stPackHeader& h) { h.key ^= 1; }, PackStatus::kBadChecksum},
        {"catalogue one byte shorter, sum adjusted",
         [&](stPackHeader& h) {
             // Drops the catalogue's last byte from its length and takes that byte's unmasked
             // value off the sum. The checksum still passes, so decompression must be what fails.
             Bytes cat;
             t.Header(&cat);
             h.catalogPackedSize -= 1;
             h.checksum -= static_cast<std::uint32_t>(cat.back() ^ h.MaskByte());
         },
         PackStatus::kBadCatalog},
        {"fewer records than the catalogue holds",
         [](stPackHeader& h) {
             // The sizes agree with each other, but the catalogue inflates to two records, more
             // than the one claimed.
             h.fileNum = 1;
             h.catalogSize = 604;
         },
         PackStatus::kBadCatalog},
        {"key upper bytes changed", [](stPackHeader& h) { h.key ^= 0xFFFFFF00; }, PackStatus::kOk},
    };
    for (const Row& row : rows) {
        // Build applies the tweak to the header of an otherwise good file.
        EXPECT_EQ(row.expected, Accept(t.Build(row.tweak))) << row.what;
    }

    // Every length below the header size is too short.
    for (std::size_t len = 0; len < kPackHeaderSize; ++len) {
        EXPECT_EQ(PackStatus::kTooShort, Accept(Bytes(good.data(), good.data() + len)));
    }
}

TEST(PackAcceptance, AnyChangedCatalogueByteIsRefused) {
    TestArchive t;
    t.Add("name", "./x/", "some data");
    const Bytes good = t.Build();
    const std::uint32_t cps = t.Header().catalogPackedSize;
    for (std::uint32_t i = 0; i < cps; ++i) {
        Bytes bad = good;
        // Flipping bit 0x10 moves the byte sum by 16, so the checksum catches each change before
        // decompression.
        bad[kPackHeaderSize + i] ^= 0x10;
        EXPECT_EQ(PackStatus::kBadChecksum, Accept(bad)) << "byte " << i;
    }
}

// A 300-byte catalogue with streams of 100 and 50 bytes puts the streams at
// file offsets 328 and 428 and makes the file 478 bytes long.
TEST(PackLayout, TwoRecordOffsetsExample) {
    // Random data whose zlib stream has exactly the wanted length.
    auto dataFor = [](std::size_t streamSize, unsigned seed) {
        // Tries growing lengths until the data's stream is exactly streamSize long, giving an
        // empty string if none below twice that size works.
        for (std::size_t n = 1; n < 2 * streamSize; ++n) {
            const std::string d = RandomBytes(n, seed);
            if (zvtest::Deflate(d).size() == streamSize) {
                return d;
            }
        }
        return std::string();
    };
    const std::string d100 = dataFor(100, 1), d50 = dataFor(50, 2);
    ASSERT_FALSE(d100.empty());
    ASSERT_FALSE(d50.empty());
    TestArchive t;
    std::mt19937 gen(1);
    // Random printable names of n characters; the packed catalogue's size depends on them.
    auto name = [&](std::size_t n) {
        std::string s(n, 'a');
        for (char& c : s) {
            c = static_cast<char>('!' + gen() % 90);
        }
        return s;
    };
    bool found = false;
    // Searches pairs of name lengths until the packed catalogue is exactly 300 bytes.
    for (std::size_t n1 = 1; n1 < 259 && !found; ++n1) {
        for (std::size_t n2 = 1; n2 < 20 && !found; ++n2) {
            t = TestArchive();
            t.Add(name(n1), "./", d100);
            t.Add(name(n2), "./", d50);
            found = t.Header().catalogPackedSize == 300;
        }
    }
    ASSERT_TRUE(found) << "no name lengths give a 300-byte catalogue";
    ASSERT_EQ(100u, t.records[0].nPackedSize);
    ASSERT_EQ(50u, t.records[1].nPackedSize);
    // nOffset counts from the end of the catalogue, so 0 and 100 land at 28 + 300 = 328 and 428 in
    // the file, which ends at 428 + 50 = 478.
    EXPECT_EQ(0u, t.records[0].nOffset);
    EXPECT_EQ(100u, t.records[1].nOffset);
    const Bytes file = t.Build();
    EXPECT_EQ(478u, file.size());
    EXPECT_EQ(0, std::memcmp(file.data() + 328, t.streams[0].data(), 100));
    EXPECT_EQ(0, std::memcmp(file.data() + 428, t.streams[1].data(), 50));
}

// Python's zlib and hashlib read what this encoder writes, and this decoder
// reads what Python writes.
TEST(PackOracle, PythonReadsOurArchive) {
    TestArchive t;
    t.Add("a.txt", "./Foo/", "alpha\n");
    t.Add("b.bin", "./Foo/Sub/", RandomBytes(5000, 3));
    t.Add("empty", "./", "");
    const zvtest::ScratchDir dir("python-reads");
    const std::string file = dir / "ours.bin";
    ASSERT_TRUE(zvtest::WriteFile(file, t.Build()));
    const std::string out = dir / "listing.txt";
    // Runs the script's read mode on our file and sends its listing to listing.txt.
    const std::string cmd = "python3 '" + SourceFile("tests/archive/pack_oracle.py") + "' read '" +
                            file + "' > '" + out + "'";
    ASSERT_EQ(0, std::system(cmd.c_str()));
    const std::string listing = zvtest::ReadFile(out);
    // The listing gives absolute offsets: the header, plus the catalogue, plus nOffset.
    const std::uint32_t base = 28 + t.Header().catalogPackedSize;
    // Lower-case hex, two digits per byte, high nibble first.
    auto hex = [](const std::string& d) {
        static const char* digits = "0123456789abcdef";
        std::string s;
        for (const char ch : d) {
            const auto c = static_cast<unsigned char>(ch);
            s += digits[c >> 4];
            s += digits[c & 15];
        }
        return s;
    };
    std::string expected;
    const char* names[] = {"a.txt", "b.bin", "empty"};
    const char* outs[] = {"./Foo/", "./Foo/Sub/", "./"};
    // RandomBytes with the same length and seed gives the same bytes that were added.
    const std::string datas[] = {"alpha\n", RandomBytes(5000, 3), ""};
    for (std::size_t i = 0; i < 3; ++i) {
        // One tab-separated line per entry: name, output path, offset, size and the MD5 of the
        // unpacked data.
        expected += std::string(names[i]) + "\t" + outs[i] + "\t" +
                    std::to_string(base + t.records[i].nOffset) + "\t" +
                    std::to_string(datas[i].size()) + "\t" + hex(zvtest::Md5Of(datas[i])) + "\n";
    }
    EXPECT_EQ(expected, listing);
}

TEST(PackOracle, WeReadPythonsArchive) {
    const zvtest::ScratchDir dir("we-read");
    const std::string file = dir / "py.bin";
    const std::string cmd =
        "python3 '" + SourceFile("tests/archive/pack_oracle.py") + "' write '" + file + "'";
    ASSERT_EQ(0, std::system(cmd.c_str()));
    const std::string text = zvtest::ReadFile(file);
    const Bytes bytes(text.begin(), text.end());
    Bytes records;
    ASSERT_EQ(PackStatus::kOk, Accept(bytes, &records));
    // The script's archive holds three records, and the third is checked against what the script
    // writes.
    ASSERT_EQ(3 * kPackRecordSize, records.size());
    stPackRecord r;
    stPackRecord::Decode(records.data() + 2 * kPackRecordSize, r);
    EXPECT_STREQ("bin.dat", r.szFname);
    EXPECT_STREQ("./Foo/Sub/", r.szOutputPath);
    EXPECT_EQ(256u * 9, r.nSize);
    EXPECT_EQ(0755, r.permissions.mode);
    EXPECT_EQ(1000u, r.permissions.userID);
    EXPECT_EQ(3660779045u, r.contentModDate.lowSeconds);
}
