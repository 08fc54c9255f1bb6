#pragma once

// The ways a server puts a new roster snapshot in place, for the tests that
// follow a file while it is rewritten. Needs Qt Core and GoogleTest.

#include <QByteArray>
#include <QByteArrayView>
#include <QCoreApplication>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <cstdio>

namespace testsupport {

// Truncates the file (or creates it) and writes the bytes.
inline void writeFile(const QString& path, QByteArrayView bytes, QIODevice::OpenMode mode = QIODevice::WriteOnly)
{
    QFile file(path);
    ASSERT_TRUE(file.open(mode | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes.data(), bytes.size()), bytes.size());
}

// The same for a name as the file system's bytes, which need not be valid UTF-8.
inline void writeFileNamed(const QByteArray& encodedPath, QByteArrayView bytes)
{
    std::FILE* file = std::fopen(encodedPath.constData(), "wb");
    ASSERT_NE(file, nullptr) << encodedPath.toStdString();
    const bool written = std::fwrite(bytes.data(), 1, static_cast<std::size_t>(bytes.size()), file) ==
                         static_cast<std::size_t>(bytes.size());
    EXPECT_EQ(std::fclose(file), 0);
    ASSERT_TRUE(written);
}

// Writes a new file beside the roster and renames it over the roster.
inline void renameOver(const QString& path, QByteArrayView bytes)
{
    const QString next = path + QStringLiteral(".next");
    writeFile(next, bytes);
    ASSERT_EQ(std::rename(QFile::encodeName(next).constData(), QFile::encodeName(path).constData()), 0);
}

// Removes the roster, lets a follower in this process see it gone, and writes it anew.
inline void deleteAndCreate(const QString& path, QByteArrayView bytes)
{
    ASSERT_TRUE(QFile::remove(path));
    QCoreApplication::processEvents();
    writeFile(path, bytes);
}

} // namespace testsupport
