#include "BodyDecoder.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <utility>

namespace fetch {

namespace {

// The most bytes one call to inflate may write: small enough that the limit is checked often,
// large enough that zlib's per-call cost doesn't show.
constexpr qint64 kStep = qint64{1} << 20;

// gzip's window and a request for its header: 16 + 15 bits.
constexpr int kGzipBits = 16 + MAX_WBITS;
constexpr int kRawBits = -MAX_WBITS;

// "deflate" is RFC 1950's zlib stream, yet some servers send the bare deflate data it wraps; a
// zlib stream's first two bytes name method 8 and are a multiple of 31.
bool zlibHeader(QByteArrayView packed)
{
    if (packed.size() < 2)
        return false;
    const auto first = static_cast<unsigned char>(packed[0]);
    const auto second = static_cast<unsigned char>(packed[1]);
    return (first & 0x0f) == Z_DEFLATED && (first * 256 + second) % 31 == 0;
}

} // namespace

struct BodyDecoder::Stream {
    z_stream z{};
    bool open = false;

    Stream() = default;
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    ~Stream()
    {
        if (open)
            inflateEnd(&z);
    }
};

std::optional<BodyDecoder::Coding> BodyDecoder::codingOf(const QByteArray& contentEncoding)
{
    const QByteArray name = contentEncoding.trimmed().toLower();
    if (name.isEmpty() || name == "identity")
        return Coding::Identity;
    if (name == "gzip" || name == "x-gzip")
        return Coding::Gzip;
    if (name == "deflate")
        return Coding::Deflate;
    return std::nullopt;
}

BodyDecoder::BodyDecoder(Coding coding, qint64 limit) : coding_(coding), limit_(limit) {}

BodyDecoder::~BodyDecoder() = default;

void BodyDecoder::expect(qint64 bytes)
{
    // A packed length says little about the unpacked one.
    if (coding_ == Coding::Identity && bytes > 0 && bytes <= limit_)
        body_.reserve(bytes);
}

BodyDecoder::Status BodyDecoder::feed(QByteArrayView packed)
{
    if (failed_)
        return problem_.isEmpty() ? Status::TooLarge : Status::Broken;
    if (packed.isEmpty())
        return Status::Taking;
    if (coding_ != Coding::Identity)
        return inflate(packed);
    if (body_.size() + packed.size() > limit_) {
        failed_ = true;
        return Status::TooLarge;
    }
    body_.append(packed);
    return Status::Taking;
}

BodyDecoder::Status BodyDecoder::inflate(QByteArrayView packed)
{
    while (!packed.isEmpty()) {
        if (!stream_ || ended_) {
            if (ended_ && coding_ == Coding::Deflate)
                return broken(QStringLiteral("data after the end of the packed body"));
            // The next gzip member, as gzip -d reads concatenated files.
            if (!stream_)
                stream_ = std::make_unique<Stream>();
            int status = Z_OK;
            if (!stream_->open) {
                const int bits = coding_ == Coding::Gzip ? kGzipBits : (zlibHeader(packed) ? MAX_WBITS : kRawBits);
                status = inflateInit2(&stream_->z, bits);
                stream_->open = status == Z_OK;
            } else {
                status = inflateReset(&stream_->z);
            }
            if (status != Z_OK)
                return broken(QStringLiteral("zlib cannot start: %1").arg(status));
            ended_ = false;
        }
        z_stream& z = stream_->z;
        const auto piece = std::min<qsizetype>(packed.size(), std::numeric_limits<uInt>::max());
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
        z.avail_in = static_cast<uInt>(piece);
        // Until this piece is taken, or the body would pass the limit: at most one byte more.
        while (z.avail_in > 0 && !ended_) {
            const qint64 room = std::min(kStep, limit_ + 1 - body_.size());
            const qsizetype before = body_.size();
            body_.resize(before + static_cast<qsizetype>(room));
            z.next_out = reinterpret_cast<Bytef*>(body_.data() + before);
            z.avail_out = static_cast<uInt>(room);
            const uInt inputBefore = z.avail_in;
            const int status = ::inflate(&z, Z_NO_FLUSH);
            body_.resize(body_.size() - static_cast<qsizetype>(z.avail_out));
            if (status == Z_BUF_ERROR && z.avail_in == inputBefore && body_.size() == before)
                return broken(QStringLiteral("the packed body cannot be unpacked"));
            if (status == Z_STREAM_END) {
                ended_ = true;
            } else if (status == Z_NEED_DICT) {
                return broken(QStringLiteral("the packed body needs a preset dictionary"));
            } else if (status != Z_OK && status != Z_BUF_ERROR) {
                return broken(z.msg ? QString::fromLatin1(z.msg) : QStringLiteral("zlib error %1").arg(status));
            }
            if (body_.size() > limit_) {
                failed_ = true;
                body_.clear();
                return Status::TooLarge;
            }
        }
        packed = packed.sliced(piece - static_cast<qsizetype>(z.avail_in));
    }
    return Status::Taking;
}

BodyDecoder::Status BodyDecoder::broken(const QString& problem)
{
    failed_ = true;
    problem_ = problem;
    body_.clear();
    return Status::Broken;
}

bool BodyDecoder::complete() const
{
    return !failed_ && (coding_ == Coding::Identity || ended_);
}

QByteArray BodyDecoder::takeBody()
{
    return std::exchange(body_, {});
}

} // namespace fetch
