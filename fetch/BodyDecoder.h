#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>
#include <optional>

namespace fetch {

// A response's body as it arrives, unpacked as its Content-Encoding says, in bounded steps: no
// piece unpacks to more than one byte past the limit, so a bomb costs no more than the limit's
// worth of work however far it would unpack.
class BodyDecoder {
public:
    enum class Coding { Identity, Gzip, Deflate };
    enum class Status {
        // Every byte given so far is taken; more may follow.
        Taking,
        // The body would be larger than the limit.
        TooLarge,
        // The packed stream is damaged; problem() says how.
        Broken,
    };

    // The coding a Content-Encoding header names, none for one this decoder doesn't know (or a
    // chain of several).
    [[nodiscard]] static std::optional<Coding> codingOf(const QByteArray& contentEncoding);

    BodyDecoder(Coding coding, qint64 limit);
    BodyDecoder(const BodyDecoder&) = delete;
    BodyDecoder& operator=(const BodyDecoder&) = delete;
    ~BodyDecoder();

    // Room for a body of this many bytes, when the server said so.
    void expect(qint64 bytes);
    // Unpacks the next piece onto the body. After TooLarge or Broken the decoder takes nothing more.
    [[nodiscard]] Status feed(QByteArrayView packed);
    // Whether the body is whole: a packed stream has reached its end (the end of its last gzip
    // member); a plain body is whole wherever it stops.
    [[nodiscard]] bool complete() const;
    [[nodiscard]] QByteArray takeBody();
    // The body unpacked so far.
    [[nodiscard]] qint64 size() const { return body_.size(); }
    [[nodiscard]] const QString& problem() const { return problem_; }

private:
    struct Stream;

    [[nodiscard]] Status inflate(QByteArrayView packed);
    [[nodiscard]] Status broken(const QString& problem);

    Coding coding_;
    qint64 limit_;
    QByteArray body_;
    std::unique_ptr<Stream> stream_;
    // Set once a packed stream's end is seen; the gzip member after it, if any, clears it again.
    bool ended_ = false;
    bool failed_ = false;
    QString problem_;
};

} // namespace fetch
