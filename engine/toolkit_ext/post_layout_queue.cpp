/*
 * Holds callbacks until run is called, then runs each once.
 */
#include "engine/toolkit_ext/post_layout_queue.h"

#include <exception>

#include "engine/infra/log.h"

void PostLayoutQueue::add(std::function<void()> callback) {
  if (callback) _callbacks.push_back(std::move(callback));
}

void PostLayoutQueue::run() {
  std::vector<std::function<void()>> due;
  // Swapping the list out first lets a callback call add without disturbing this loop.
  due.swap(_callbacks);
  for (auto &callback : due) {
    try {
      callback();
    } catch (const std::exception &e) {
      qCWarning(lcUi) << "post-layout callback failed:" << e.what();
    } catch (...) {
      qCWarning(lcUi) << "post-layout callback failed";
    }
  }
}
