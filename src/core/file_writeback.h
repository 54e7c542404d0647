#pragma once

#include <QtGlobal>

class QFileDevice;

namespace kavrel {

/// Asks the system to start writing `length` bytes of `file` from `offset` to disk now, without
/// waiting for them, so that a later sync of the whole file (QSaveFile::commit) finds little
/// left to do. The file's own buffer is flushed first. Where the system has no such call it does
/// nothing beyond the flush: the final sync still makes the file durable.
void startWriteback(QFileDevice &file, qint64 offset, qint64 length);

/// Waits until the writeback of `length` bytes of `file` from `offset`, started earlier, has
/// reached the disk. Keeps the unwritten part of a long stream bounded. Does nothing where the
/// system has no such call.
void awaitWriteback(QFileDevice &file, qint64 offset, qint64 length);

} // namespace kavrel
