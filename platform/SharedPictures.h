#pragma once
// Pictures that every page of a layout shows alike (its IMG, LINE and the first PLOT
// pictures): the file is read and checked once while it is unchanged, and every page's
// picture shares the same (immutable) bytes, so a page costs only its own small
// Picture object. A file that changed (size, modification time) is read anew.
//
// Such a picture is the same for every visitor, so it is served under one public
// address named after its content ("<SHA-256 of the bytes>.png"): the same name in
// every session and in every server process, so a browser (or a cache on the way)
// that has it once never fetches it again. A name stays served while some page holds
// its PublicPicture; nothing else (no visitor's solve, no file path) is reachable that
// way.
//
// Only for the author's picture files, never for the pictures of one visitor's solve.
// Safe from many threads at once.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Picture.h"

namespace orv {

// As picture.LoadFromFile(path), sharing the bytes with every other picture loaded this
// way from the unchanged file, and marking the picture Public(). Raises PictureError as
// LoadFromFile does.
void loadSharedPicture(Picture& picture, const std::string& path);

// One public picture: the bytes a browser gets and the name they are served under.
struct PublicPicture {
  std::string name;         // "<64 hex digits>.<gif|png|jpg>"
  const char* contentType;  // "image/png" ...
  std::vector<std::uint8_t> bytes;
  Picture source;  // keeps the author's bytes (and so this entry's identity) alive
};

// The public picture of `picture` written as `target` (Gif, Png or Jpeg); nullptr when
// the picture is not Public() or is empty. Publishing the same bytes again returns the
// same entry without writing them again. Raises PictureError as Picture::SaveAs does.
std::shared_ptr<const PublicPicture> publishPicture(const Picture& picture, PictureFormat target);

// The public picture served under `name`, while some holder keeps it; nullptr otherwise.
std::shared_ptr<const PublicPicture> findPublicPicture(std::string_view name);

}  // namespace orv
