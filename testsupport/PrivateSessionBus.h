#pragma once

#include "ScratchDir.h"

#include <QFile>
#include <QProcess>
#include <QString>

#include <stdexcept>

// A dbus-daemon of the test's own, in a scratch folder, with a configuration that lets every
// connection own any name; never the user's bus. It stops with the object.
class PrivateSessionBus {
public:
    PrivateSessionBus()
    {
        const QString folder = QString::fromStdString(scratch_.path().string());
        QFile config(folder + QStringLiteral("/bus.conf"));
        if (!config.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write the bus configuration");
        config.write(QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
                         .arg(folder)
                         .toUtf8());
        config.close();
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--print-address"),
                       QStringLiteral("--nofork")});
        // The address is the daemon's word that it listens.
        while (!daemon_.canReadLine())
            if (!daemon_.waitForReadyRead(10000))
                throw std::runtime_error("dbus-daemon did not start");
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;
    ~PrivateSessionBus()
    {
        daemon_.terminate();
        if (!daemon_.waitForFinished(10000))
            daemon_.kill();
        daemon_.waitForFinished();
    }

    [[nodiscard]] const QString& address() const { return address_; }

private:
    testsupport::ScratchDir scratch_;
    QProcess daemon_;
    QString address_;
};
