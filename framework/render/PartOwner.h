#pragma once
// The owner of a control's parts (its font): told through one virtual call when a part
// changes what the browser shows, so that the owner is marked for refresh. A part holds a
// plain pointer to its owner instead of a handler of its own, because every control of
// every visitor's page has such parts. The owner outlives its parts (they are members of
// it).
namespace orv {

class PartOwner {
 public:
  // Marks the owner as changed for the browser.
  virtual void Invalidate() = 0;

 protected:
  PartOwner() = default;
  PartOwner(const PartOwner&) = default;
  PartOwner& operator=(const PartOwner&) = default;
  ~PartOwner() = default;
};

}  // namespace orv
