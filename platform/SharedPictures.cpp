#include "platform/SharedPictures.h"

#include <memory>

#include "platform/SharedFileCache.h"

namespace orv {

void loadSharedPicture(Picture& picture, const std::string& path) {
  static SharedFileCache<Picture> shared;
  const std::shared_ptr<const Picture> loaded =
      shared.get(path, [](const std::string& file) -> std::shared_ptr<const Picture> {
        auto one = std::make_shared<Picture>();
        one->LoadFromFile(file);  // raises PictureError for the caller
        return one;
      });
  picture.Assign(*loaded);  // copies share the bytes
}

}  // namespace orv
