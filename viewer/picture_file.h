// The headless picture's file, written so that the latest model always wins
// and nothing is ever written through a name someone else put there: the
// picture goes into a new file beside its path, made with O_EXCL and never
// following a link, and is renamed in only while the data file it was drawn
// from is still the one at the data file's path. Viewers of one folder
// serialise that check and rename with a lock on the folder, so a slow
// viewer of an older model cannot rename its picture in after a newer
// one's. The path itself is replaced only when it is absent or a regular
// file of the user's with no other name: a link, a FIFO, a device or
// another user's file there is left alone, and the picture refused. New
// files left by a viewer that was killed before its rename are removed.
#pragma once

#include <string>

#include "viewer/model.h"
#include "viewer/png_io.h"

namespace viewer {

enum class PictureResult { kWritten, kDataFileReplaced, kFailed };

// Writes `picture` to `path` if the file at `dataFile` still has `drawnFrom`;
// kDataFileReplaced (nothing written) when it has been replaced since, so
// the caller draws it again; kFailed with `error`.
PictureResult CommitPicture(const std::string& path, const Picture& picture, const std::string& dataFile,
                            const FileStamp& drawnFrom, std::string& error);

}  // namespace viewer
