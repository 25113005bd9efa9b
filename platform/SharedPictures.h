#pragma once
// Pictures that every page of a layout shows alike (its IMG, LINE and the first PLOT
// pictures): the file is read and checked once while it is unchanged, and every page's
// picture shares the same (immutable) bytes, so a page costs only its own small
// Picture object. A file that changed (size, modification time) is read anew.
//
// Only for the author's picture files, never for the pictures of one visitor's solve.
// Safe from many threads at once.
#include <string>

#include "platform/Picture.h"

namespace orv {

// As picture.LoadFromFile(path), sharing the bytes with every other picture loaded this
// way from the unchanged file. Raises PictureError as LoadFromFile does.
void loadSharedPicture(Picture& picture, const std::string& path);

}  // namespace orv
