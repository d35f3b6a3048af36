// SPDX-License-Identifier: MIT
// The backup of a table and its memo file that the first change of a session leaves
// beside them (LOG.BAK for LOG.DBF, LOG.TBK for LOG.DBT), as dBase programs kept one.
#pragma once

#include <string>

/// The backup's path for a table or memo file: the extension replaced by extension ("BAK"
/// for the table, "TBK" for the memo file), in lower case when the file's own extension
/// is all lower case (log.dbf gives log.bak).
std::string BackupFileNameFor(const std::string& fileName, const std::string& extension);

/// Copies source to target safely: into a new file beside target, forced to the disk,
/// then renamed over target and the folder forced too, so that target is always either
/// the old backup or the whole new one.  Throws EInOutError naming the backup when any
/// step fails (the temporary file is removed; target is untouched).
void WriteBackupCopy(const std::string& source, const std::string& target);
