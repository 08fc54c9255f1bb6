// Authorities named by SSL_CERT_FILE and SSL_CERT_DIR, as a fetch of the tests' own https server
// sees them: its certificate is its own authority, trusted through the environment alone.

#include "EnvironmentAuthorities.h"
#include "Fetcher.h"
#include "RowName.h"
#include "ScratchDir.h"
#include "WebServer.h"

#include <QFile>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>

namespace fetch {
namespace {

using testsupport::ScratchDir;
using testsupport::WebServer;
using Outcome = FetchResult::Outcome;

constexpr int kPatience = 20000;

// Sets the variables for as long as it lives, then puts back what was there.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;
    ~ScopedVariable()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

void writePem(const std::filesystem::path& file, const QSslCertificate& certificate)
{
    std::filesystem::create_directories(file.parent_path());
    QFile out(QString::fromStdString(file.string()));
    if (!out.open(QIODevice::WriteOnly) || out.write(certificate.toPem()) < 0)
        throw std::runtime_error("cannot write " + file.string());
}

void rehash(const std::filesystem::path& folder)
{
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"), {QStringLiteral("rehash"), QString::fromStdString(folder.string())});
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0)
        throw std::runtime_error("openssl rehash failed: " + openssl.readAll().toStdString());
}

// The server's authority in a file, in a hashed folder, in a folder that holds it under another
// name, and another server's authority.
class Authorities : public ::testing::Test {
protected:
    Authorities()
    {
        for (WebServer* each : {&server, &other}) {
            each->route("/roster.xml", [](const testsupport::WebRequest&) {
                testsupport::WebResponse response;
                response.body = "<vardello/>";
                return response;
            });
        }
        writePem(scratch / "server.pem", server.certificate());
        writePem(scratch / "other.pem", other.certificate());
        writePem(scratch / "hashed" / "server.pem", server.certificate());
        rehash(scratch / "hashed");
        writePem(scratch / "unhashed" / "server.pem", server.certificate());
        std::filesystem::create_directories(scratch / "empty");
    }

    [[nodiscard]] std::string path(const char* name) const { return (scratch / name).string(); }

    FetchResult fetchWith(Fetcher& fetcher, const QUrl& url)
    {
        std::optional<FetchResult> result;
        const QMetaObject::Connection connection =
            QObject::connect(&fetcher, &Fetcher::finished, [&](const FetchResult& r) { result = r; });
        fetcher.fetch(url);
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, kPatience));
        QObject::disconnect(connection);
        return result.value_or(FetchResult{});
    }

    ScratchDir scratch;
    WebServer server;
    WebServer other;
};

struct TrustCase {
    const char* name;
    // Names under the scratch folder, ':' separating folders; none for the variable unset.
    std::optional<std::string> certFile;
    std::optional<std::string> certDir;
    bool trusted;
    friend void PrintTo(const TrustCase& c, std::ostream* out) { *out << c.name; }
};

class Trust : public Authorities, public ::testing::WithParamInterface<TrustCase> {};

TEST_P(Trust, FollowsTheEnvironment)
{
    const TrustCase& c = GetParam();
    auto under = [this](const std::optional<std::string>& names) -> std::optional<std::string> {
        if (!names)
            return std::nullopt;
        std::string paths;
        std::string rest = *names;
        for (std::size_t colon; !rest.empty(); rest = colon == std::string::npos ? "" : rest.substr(colon + 1)) {
            colon = rest.find(':');
            paths += (paths.empty() ? "" : ":") + (scratch / rest.substr(0, colon)).string();
        }
        return paths;
    };
    const ScopedVariable file("SSL_CERT_FILE", under(c.certFile));
    const ScopedVariable dir("SSL_CERT_DIR", under(c.certDir));
    Fetcher fetcher;
    const FetchResult result = fetchWith(fetcher, server.https("/roster.xml"));
    if (c.trusted) {
        EXPECT_EQ(result.outcome, Outcome::Fetched) << result.cause.toStdString();
    } else {
        EXPECT_EQ(result.failure, FetchFailure::Tls) << result.cause.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Trust,
    ::testing::Values(TrustCase{"neither set", std::nullopt, std::nullopt, false},
                      TrustCase{"SSL_CERT_FILE names the authority", "server.pem", std::nullopt, true},
                      TrustCase{"SSL_CERT_FILE names another authority", "other.pem", std::nullopt, false},
                      TrustCase{"SSL_CERT_FILE names a missing file", "missing.pem", std::nullopt, false},
                      TrustCase{"SSL_CERT_FILE names a folder", "hashed", std::nullopt, false},
                      TrustCase{"SSL_CERT_DIR, hashed", std::nullopt, "hashed", true},
                      TrustCase{"SSL_CERT_DIR, the second of two folders", std::nullopt, "empty:hashed", true},
                      TrustCase{"SSL_CERT_DIR, the certificate not under its hash", std::nullopt, "unhashed", false},
                      TrustCase{"SSL_CERT_DIR names a file", std::nullopt, "server.pem", false},
                      TrustCase{"both, the file another authority", "other.pem", "hashed", true}),
    testsupport::nameOfRow);

// The environment's authorities come on top of those the fetch trusts already, never in their
// place: here the other server stands for the system's authorities.
TEST_F(Authorities, AreAddedToTheOnesTrustedAlready)
{
    const ScopedVariable file("SSL_CERT_FILE", path("server.pem"));
    const ScopedVariable dir("SSL_CERT_DIR", std::nullopt);
    Fetcher fetcher;
    fetcher.setTlsConfiguration(other.trustingTls());
    EXPECT_EQ(fetchWith(fetcher, server.https("/roster.xml")).outcome, Outcome::Fetched);
    const FetchResult r2 = fetchWith(fetcher, other.https("/roster.xml"));
    EXPECT_EQ(r2.outcome, Outcome::Fetched) << r2.cause.toStdString();
}

TEST_F(Authorities, AreReadFromTheFileAndEachFolder)
{
    QProcessEnvironment environment;
    environment.insert("SSL_CERT_FILE", QString::fromStdString(path("other.pem")));
    environment.insert("SSL_CERT_DIR", QString::fromStdString(path("empty") + ":" + path("unhashed") + ":" + path("hashed")));
    const QList<QSslCertificate> authorities = environmentAuthorities(environment);
    // The hashed folder holds the certificate twice, as itself and under its hash; only the
    // hashed name is read, and the unhashed folder not at all.
    ASSERT_EQ(authorities.size(), 2);
    EXPECT_EQ(authorities[0], other.certificate());
    EXPECT_EQ(authorities[1], server.certificate());
}

// A certificate the system holds already, or one named twice, is added once or not at all: a
// setup that points the variables at the system's own bundle adds nothing, and the fetch keeps
// looking the system's authorities up as it needs them.
TEST_F(Authorities, BeyondTheSystemAreTheOnesItDoesNotHold)
{
    const QList<QSslCertificate> system = systemAuthorities();
    if (system.isEmpty())
        GTEST_SKIP() << "this machine has no system authorities to compare with";
    {
        QFile bundle(QString::fromStdString(path("bundle.pem")));
        ASSERT_TRUE(bundle.open(QIODevice::WriteOnly));
        bundle.write(system.front().toPem() + server.certificate().toPem() + system.back().toPem());
    }
    QProcessEnvironment environment;
    environment.insert("SSL_CERT_FILE", QString::fromStdString(path("bundle.pem")));
    environment.insert("SSL_CERT_DIR", QString::fromStdString(path("hashed")));
    EXPECT_EQ(authoritiesBeyondTheSystem(environment), QList<QSslCertificate>{server.certificate()});

    QProcessEnvironment systemOnly;
    writePem(scratch / "system.pem", system.front());
    systemOnly.insert("SSL_CERT_FILE", QString::fromStdString(path("system.pem")));
    EXPECT_TRUE(authoritiesBeyondTheSystem(systemOnly).isEmpty());
}

} // namespace
} // namespace fetch
