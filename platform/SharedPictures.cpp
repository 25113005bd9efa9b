#include "platform/SharedPictures.h"

#include <map>
#include <mutex>
#include <utility>

#include "platform/Sha256.h"
#include "platform/SharedFileCache.h"

namespace orv {

void loadSharedPicture(Picture& picture, const std::string& path) {
  static SharedFileCache<Picture> shared;
  const std::shared_ptr<const Picture> loaded =
      shared.get(path, [](const std::string& file) -> std::shared_ptr<const Picture> {
        auto one = std::make_shared<Picture>();
        one->LoadFromFile(file);  // raises PictureError for the caller
        one->MarkPublic();
        return one;
      });
  picture.Assign(*loaded);  // copies share the bytes and the mark
}

namespace {

const char* extensionOf(PictureFormat format) {
  switch (format) {
    case PictureFormat::Gif:
      return ".gif";
    case PictureFormat::Jpeg:
      return ".jpg";
    default:
      return ".png";
  }
}

// The published pictures. Entries are held by the pages that show them (weakly here),
// so the table holds only what some live page shows; dead entries go at the next
// publication. Process-wide, as the pictures' file cache is.
class PublicPictures {
 public:
  std::shared_ptr<const PublicPicture> publish(const Picture& picture, PictureFormat target) {
    const Key key{picture.Bytes().data(), target};
    {
      std::lock_guard hold(mutex_);
      if (auto it = byBytes_.find(key); it != byBytes_.end()) {
        if (auto entry = it->second.lock()) return entry;
      }
    }
    // Written and named outside the lock; two threads that publish the same bytes at
    // once make equal entries, and the table keeps the first.
    auto entry = std::make_shared<PublicPicture>();
    entry->bytes = picture.SaveAs(target);
    entry->name = sha256Hex(entry->bytes) + extensionOf(target);
    entry->contentType = pictureContentType(target);
    entry->source = picture;
    std::lock_guard hold(mutex_);
    dropExpired();
    if (auto it = byName_.find(entry->name); it != byName_.end()) {
      if (auto existing = it->second.lock()) {
        byBytes_[key] = existing;
        return existing;
      }
    }
    byName_[entry->name] = entry;
    byBytes_[key] = entry;
    return entry;
  }

  std::shared_ptr<const PublicPicture> find(std::string_view name) {
    std::lock_guard hold(mutex_);
    const auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second.lock();
  }

 private:
  // The author's bytes (alive while the entry is: the entry holds them) and the format.
  using Key = std::pair<const std::uint8_t*, PictureFormat>;

  void dropExpired() {
    std::erase_if(byName_, [](const auto& item) { return item.second.expired(); });
    std::erase_if(byBytes_, [](const auto& item) { return item.second.expired(); });
  }

  std::mutex mutex_;  // a leaf lock: nothing is called out while it is held
  std::map<std::string, std::weak_ptr<const PublicPicture>, std::less<>> byName_;
  std::map<Key, std::weak_ptr<const PublicPicture>> byBytes_;
};

PublicPictures& publicPictures() {
  static PublicPictures table;
  return table;
}

}  // namespace

std::shared_ptr<const PublicPicture> publishPicture(const Picture& picture, PictureFormat target) {
  if (!picture.Public() || picture.Empty() || picture.Bytes().empty()) return nullptr;
  return publicPictures().publish(picture, target);
}

std::shared_ptr<const PublicPicture> findPublicPicture(std::string_view name) {
  return publicPictures().find(name);
}

}  // namespace orv
