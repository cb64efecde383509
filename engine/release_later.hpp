#pragma once
// Objects a command is done with, freed on a thread of their own once the command has moved on: the
// cells of a large model take tens of milliseconds to free, which the command's answer need not wait
// for. Whatever is handed over is no longer reachable by the caller; only its shared parts' counts
// are touched beside the caller's thread, as any shared pointer's may be.

#include <memory>
#include <utility>

namespace quorvel::engine {

struct ReleasedObject {
  virtual ~ReleasedObject() = default;
};

// Frees the object on the release thread (started on first use, joined when the program ends).
void release_object_later(std::unique_ptr<ReleasedObject> object);
// Waits until everything handed over so far is freed.
void wait_for_releases();

template <class T>
void release_later(T value) {
  struct Held final : ReleasedObject {
    explicit Held(T v) : value(std::move(v)) {}
    T value;
  };
  release_object_later(std::make_unique<Held>(std::move(value)));
}

}  // namespace quorvel::engine
