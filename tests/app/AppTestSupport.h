// SPDX-License-Identifier: MIT
// Shared by the window tests: copies of the sample log in a temporary folder, a fixed
// local date for rewritten headers, closing a modal dialog from a timer, files that cannot
// be written, and a log opened with the focus in the grid.
#pragma once

#include "DBGrid.h"
#include "FakePrompts.h"
#include "Unit1.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>

#include <fcntl.h>
#include <unistd.h>

/// Copies samples/QUILLON.DBF and .DBT into dir under baseName (.DBF and .DBT); returns
/// the table's path.
inline QString CopySample(const QTemporaryDir& dir, const QString& baseName = QStringLiteral("QUILLON"))
{
    const QString samples = QStringLiteral(QUILLON_SAMPLES_DIR);
    const QString table = dir.filePath(baseName + QStringLiteral(".DBF"));
    const QString memo = dir.filePath(baseName + QStringLiteral(".DBT"));
    QFile::remove(table);
    QFile::remove(memo);
    if (!QFile::copy(samples + QStringLiteral("/QUILLON.DBF"), table) ||
        !QFile::copy(samples + QStringLiteral("/QUILLON.DBT"), memo))
        return {};
    const auto writable = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QFile::setPermissions(table, writable);
    QFile::setPermissions(memo, writable);
    return table;
}

inline QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// Types text character by character into whatever has the focus (fallback when nothing
/// has): on a grid the first one opens the cell editor and the rest go into it.
/// QTest::keyClicks cannot send characters beyond Latin-1.
inline void TypeText(QWidget* fallback, const QString& text)
{
    for (const QChar c : text) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : fallback;
        QTest::sendKeyEvent(QTest::Press, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

/// Polls for a modal dialog and hands it to act, which must close it.  Parent the closer
/// to an object the test deletes in cleanup(): a timer left running breaks the next test.
inline QTimer* CloseModalWhenShown(QObject* parent, std::function<void(QWidget*)> act)
{
    auto* timer = new QTimer(parent);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act = std::move(act)] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            timer->stop();
            act(modal);
        }
    });
    timer->start();
    return timer;
}

/// Makes files and folders read-only for this process while it lives, as a read-only
/// medium would: a folder's files with it.  Root writes through any permission, so as root
/// each path gets a read-only bind mount over itself (a read-only medium, as the program
/// meets it); otherwise the write permissions are taken away from each path and from the
/// files in a folder.  failure() says why it could not, for a QSKIP.
class ReadOnlyPaths {
public:
    explicit ReadOnlyPaths(const QStringList& paths)
    {
        for (const QString& path : paths) {
            QStringList covered{path};
            if (QFileInfo(path).isDir())
                for (const QFileInfo& file : QDir(path).entryInfoList(QDir::Files | QDir::Hidden))
                    covered.append(file.absoluteFilePath());
            if (::geteuid() == 0) {
                if (QProcess::execute(QStringLiteral("mount"), {QStringLiteral("--bind"), path, path}) != 0) {
                    m_failure = QStringLiteral("cannot bind-mount %1 (mount needs CAP_SYS_ADMIN)").arg(path);
                    return;
                }
                m_mounted.append(path);
                if (QProcess::execute(QStringLiteral("mount"),
                                      {QStringLiteral("-o"), QStringLiteral("remount,ro,bind"), path}) != 0) {
                    m_failure = QStringLiteral("cannot remount %1 read-only").arg(path);
                    return;
                }
            } else {
                for (const QString& target : covered) {
                    const QFileDevice::Permissions before = QFile::permissions(target);
                    m_permissions.append({target, before});
                    QFile::setPermissions(target, before & ~(QFileDevice::WriteOwner | QFileDevice::WriteUser |
                                                             QFileDevice::WriteGroup | QFileDevice::WriteOther));
                }
            }
            for (const QString& target : covered) {
                if (::access(QFile::encodeName(target).constData(), W_OK) == 0) {
                    m_failure = QStringLiteral("%1 is still writable for this process").arg(target);
                    return;
                }
            }
        }
    }
    ~ReadOnlyPaths()
    {
        for (auto it = m_mounted.crbegin(); it != m_mounted.crend(); ++it)
            QProcess::execute(QStringLiteral("umount"), {*it});
        for (auto it = m_permissions.crbegin(); it != m_permissions.crend(); ++it)
            QFile::setPermissions(it->first, it->second);
    }
    ReadOnlyPaths(const ReadOnlyPaths&) = delete;
    ReadOnlyPaths& operator=(const ReadOnlyPaths&) = delete;

    /// Empty when every path is read-only now.
    const QString& failure() const { return m_failure; }

private:
    QString m_failure;
    QStringList m_mounted;
    QList<QPair<QString, QFileDevice::Permissions>> m_permissions;
};

/// Marks a file append-only while it lives, as root on a file system that keeps the
/// attribute: the access check still grants writing, but an open for writing that does
/// not append is refused (EPERM), as a server can refuse it on a network share.
/// failure() says why it could not, for a QSKIP.
class AppendOnlyFile {
public:
    explicit AppendOnlyFile(const QString& path) : m_path(path)
    {
        if (::geteuid() != 0) {
            m_failure = QStringLiteral("only root can mark %1 append-only").arg(path);
            return;
        }
        if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+a"), path}) != 0) {
            m_failure = QStringLiteral("cannot mark %1 append-only (chattr +a)").arg(path);
            return;
        }
        m_marked = true;
        const QByteArray name = QFile::encodeName(path);
        if (::access(name.constData(), W_OK) != 0) {
            m_failure = QStringLiteral("the access check already refuses to write %1").arg(path);
            return;
        }
        const int fd = ::open(name.constData(), O_RDWR);
        if (fd >= 0) {
            ::close(fd);
            m_failure = QStringLiteral("%1 still opens for writing").arg(path);
        }
    }
    ~AppendOnlyFile()
    {
        if (m_marked)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-a"), m_path});
    }
    AppendOnlyFile(const AppendOnlyFile&) = delete;
    AppendOnlyFile& operator=(const AppendOnlyFile&) = delete;

    /// Empty when the file is append-only now.
    const QString& failure() const { return m_failure; }

private:
    QString m_path;
    QString m_failure;
    bool m_marked = false;
};

/// Opens table as Open does (the prompts give its name), shows the window active and puts
/// the focus in the grid, where a user's typing goes.
inline void OpenLogForTyping(TForm1& form, FakePrompts& prompts, const QString& table)
{
    prompts.fileNames = {table};
    form.SpeedButton1Click();
    QVERIFY(form.Dbf1.Active());
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.DBGrid1->setFocus();
    QTRY_VERIFY(form.DBGrid1->hasFocus());
}
