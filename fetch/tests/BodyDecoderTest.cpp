// Unpacking a body piece by piece: the codings, the limit, and streams that end early, late or
// damaged.

#include "BodyDecoder.h"
#include "RowName.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <optional>
#include <ostream>
#include <stdexcept>

namespace fetch {

// Stands outside the unnamed namespace because GoogleTest finds PrintTo by argument-dependent
// lookup, which searches fetch, the namespace of BodyDecoder.
void PrintTo(BodyDecoder::Status status, std::ostream* out)
{
    // Indexed by the enumerator's value, so the names have to keep the order of
    // BodyDecoder::Status.
    static constexpr const char* names[] = {"Taking", "TooLarge", "Broken"};
    *out << names[static_cast<int>(status)];
}

namespace {

using Coding = BodyDecoder::Coding;
using Status = BodyDecoder::Status;

// zlib takes the wrapper from the window bits: 16 added asks for a gzip header and trailer, the
// plain value for zlib's own, a negative one for neither.
constexpr int kGzip = 16 + MAX_WBITS;
constexpr int kZlib = MAX_WBITS;
constexpr int kRaw = -MAX_WBITS;

// `input` packed by zlib with the given window bits (gzip, zlib or bare deflate).
QByteArray pack(const QByteArray& input, int bits)
{
    z_stream z{};
    if (deflateInit2(&z, 6, Z_DEFLATED, bits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("zlib cannot start");
    // deflateBound leaves room for the whole output, so the single deflate call below can finish;
    // Z_STREAM_END confirms that it did.
    QByteArray out(static_cast<qsizetype>(deflateBound(&z, static_cast<uLong>(input.size()))) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.constData()));
    z.avail_in = static_cast<uInt>(input.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&z, Z_FINISH);
    // avail_out now counts the unused tail: a buffer of 120 bytes with 30 left over shrinks to 90.
    out.resize(out.size() - z.avail_out);
    // Comes before the check, so that zlib's state is released even when the check throws.
    deflateEnd(&z);
    if (status != Z_STREAM_END)
        throw std::runtime_error("zlib cannot pack");
    return out;
}

const QByteArray kRoster = "<vardello><players><player><name>Alena</name></player></players></vardello>\n";

QByteArray damaged(QByteArray packed, qsizetype at)
{
    // XOR with a value other than zero changes the byte whatever it held, so the damage is
    // certain.
    packed[at] = static_cast<char>(packed[at] ^ 0x5a);
    return packed;
}

struct FeedCase {
    const char* name;
    Coding coding;
    QByteArray packed;
    // Fed in pieces of this many bytes.
    qsizetype piece;
    // Counts unpacked bytes and is inclusive: a body of exactly this size is accepted.
    qint64 limit;
    Status status;
    bool complete;
    QByteArray body;
    friend void PrintTo(const FeedCase& c, std::ostream* out) { *out << c.name; }
};

class Feed : public ::testing::TestWithParam<FeedCase> {};

TEST_P(Feed, UnpacksAsTheCodingSays)
{
    const FeedCase& c = GetParam();
    BodyDecoder decoder(c.coding, c.limit);
    Status status = Status::Taking;
    // Feeding stops at the first refusal, and the last piece is what is left: 76 bytes in tens go
    // in as seven tens and a six.
    for (qsizetype at = 0; at < c.packed.size() && status == Status::Taking; at += c.piece)
        status = decoder.feed(QByteArrayView(c.packed).sliced(at, std::min(c.piece, c.packed.size() - at)));
    EXPECT_EQ(status, c.status) << decoder.problem().toStdString();
    // Only damage comes with a text; a body that is TooLarge leaves problem() empty.
    EXPECT_EQ(decoder.problem().isEmpty(), c.status != Status::Broken);
    EXPECT_EQ(decoder.complete(), c.complete);
    EXPECT_EQ(decoder.takeBody(), c.body);
    // Once refused, a body stays refused.
    if (c.status != Status::Taking) {
        EXPECT_EQ(decoder.feed("more"), c.status);
    }
}

constexpr qint64 kRoomy = 1 << 20;
const qsizetype kRosterSize = kRoster.size();

// Pieces of 1 << 16 bytes hold each packed body whole. The last 8 bytes of a gzip member are its
// check sum and then its length, 4 bytes each: chopping 4 loses only the length, so the body is
// all there but not complete, while the byte at size - 6 lies in the check sum. The 76-byte roster
// against a limit of 75 keeps seven pieces of ten; the last six bytes would pass the limit and are
// refused together, which leaves 70.
INSTANTIATE_TEST_SUITE_P(
    Table, Feed,
    ::testing::Values(
        FeedCase{"gzip in one piece", Coding::Gzip, pack(kRoster, kGzip), 1 << 16, kRoomy, Status::Taking, true, kRoster},
        FeedCase{"gzip a byte at a time", Coding::Gzip, pack(kRoster, kGzip), 1, kRoomy, Status::Taking, true, kRoster},
        FeedCase{"two gzip members make one body", Coding::Gzip, pack(kRoster, kGzip) + pack("<!-- -->", kGzip), 7,
                 kRoomy, Status::Taking, true, kRoster + "<!-- -->"},
        FeedCase{"zlib stream as deflate", Coding::Deflate, pack(kRoster, kZlib), 5, kRoomy, Status::Taking, true,
                 kRoster},
        FeedCase{"bare deflate data as deflate", Coding::Deflate, pack(kRoster, kRaw), 5, kRoomy, Status::Taking, true,
                 kRoster},
        FeedCase{"gzip cut before its end", Coding::Gzip, pack(kRoster, kGzip).chopped(4), 3, kRoomy, Status::Taking,
                 false, kRoster},
        FeedCase{"gzip cut inside its header", Coding::Gzip, pack(kRoster, kGzip).left(5), 1, kRoomy, Status::Taking,
                 false, {}},
        FeedCase{"data after a deflate stream's end", Coding::Deflate, pack(kRoster, kZlib) + "x", 1 << 16, kRoomy,
                 Status::Broken, false, {}},
        FeedCase{"gzip with a damaged header", Coding::Gzip, damaged(pack(kRoster, kGzip), 2), 1 << 16, kRoomy,
                 Status::Broken, false, {}},
        FeedCase{"gzip with a damaged check sum", Coding::Gzip, damaged(pack(kRoster, kGzip), pack(kRoster, kGzip).size() - 6),
                 1 << 16, kRoomy, Status::Broken, false, {}},
        FeedCase{"zlib stream as gzip", Coding::Gzip, pack(kRoster, kZlib), 1 << 16, kRoomy, Status::Broken, false, {}},
        FeedCase{"plain body at the limit", Coding::Identity, kRoster, 10, kRosterSize, Status::Taking, true, kRoster},
        FeedCase{"plain body a byte past the limit", Coding::Identity, kRoster, 10, kRosterSize - 1, Status::TooLarge,
                 false, kRoster.left(70)},
        FeedCase{"gzip unpacking to the limit", Coding::Gzip, pack(kRoster, kGzip), 1 << 16, kRosterSize,
                 Status::Taking, true, kRoster},
        FeedCase{"gzip unpacking a byte past the limit", Coding::Gzip, pack(kRoster, kGzip), 1 << 16, kRosterSize - 1,
                 Status::TooLarge, false, {}},
        FeedCase{"a mebibyte of zeros past a limit of a kibibyte", Coding::Deflate,
                 pack(QByteArray(1 << 20, '\0'), kZlib), 1 << 16, 1024, Status::TooLarge, false, {}}),
    testsupport::nameOfRow);

struct CodingCase {
    const char* name;
    QByteArray header;
    // No value means a coding that is not unpacked; Fetcher fails the fetch on it.
    std::optional<Coding> coding;
    friend void PrintTo(const CodingCase& c, std::ostream* out) { *out << c.name; }
};

class CodingOf : public ::testing::TestWithParam<CodingCase> {};

TEST_P(CodingOf, IsReadFromTheHeader)
{
    EXPECT_EQ(BodyDecoder::codingOf(GetParam().header), GetParam().coding);
}

// An empty header counts as Identity, since rawHeader() returns an empty array when the server
// sent none. Case and surrounding spaces don't matter, but a list is refused even when each coding
// in it is known.
INSTANTIATE_TEST_SUITE_P(
    Table, CodingOf,
    ::testing::Values(CodingCase{"no header", "", Coding::Identity}, CodingCase{"identity", "identity", Coding::Identity},
                      CodingCase{"gzip", "gzip", Coding::Gzip}, CodingCase{"x-gzip", "x-gzip", Coding::Gzip},
                      CodingCase{"capitals and spaces", " GZip ", Coding::Gzip},
                      CodingCase{"deflate", "deflate", Coding::Deflate}, CodingCase{"br", "br", std::nullopt},
                      CodingCase{"a chain of two", "gzip, gzip", std::nullopt},
                      CodingCase{"compress", "compress", std::nullopt}),
    testsupport::nameOfRow);

} // namespace
} // namespace fetch
