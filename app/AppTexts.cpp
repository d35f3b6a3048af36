// SPDX-License-Identifier: MIT
// The program's pictures and where it finds its help.
#include "AppTexts.h"

#include <QDir>
#include <QFileInfo>

QString HelpCollectionPath()
{
    return QStringLiteral(QUILLON_HELP_COLLECTION);
}

QStringList HelpCollectionCandidates(const QString& programDir)
{
    // Only the fixed path's file name is kept, so the first two candidates look for the same file
    // in other folders.
    const QString name = QFileInfo(HelpCollectionPath()).fileName();
    const QDir dir(programDir);
    // cleanPath resolves the ".." of the installed-tree path. The order matters, since
    // FindHelpCollection takes the first candidate that works.
    return {
        QDir::cleanPath(dir.filePath(QStringLiteral("help/") + name)),
        QDir::cleanPath(dir.filePath(QStringLiteral(QUILLON_HELP_FROM_PROGRAM "/") + name)),
        HelpCollectionPath(),
    };
}

QString FindHelpCollection(const QString& programDir)
{
    for (const QString& candidate : HelpCollectionCandidates(programDir)) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isReadable())
            return candidate;
    }
    // Falls back to the fixed path even though it failed the check above.
    return HelpCollectionPath();
}

QIcon ProgramIcon()
{
    QIcon icon;
    // Each drawing is registered with its size, so QIcon picks the closest one for the size asked.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/quillon2adif-%1.png").arg(size), QSize(size, size));
    return icon;
}

QIcon ButtonPicture(const QString& name)
{
    // The name is joined into a resource path under :/icons/ with a .png suffix.
    return QIcon(QStringLiteral(":/icons/%1.png").arg(name));
}
