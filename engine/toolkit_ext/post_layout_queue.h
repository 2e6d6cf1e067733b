#pragma once
// Work that needs the new layout ("after the next frame"): callbacks run once, after the next
// frame has been laid out and painted. Adding a callback does not itself ask for a frame.
#include <functional>
#include <vector>

class PostLayoutQueue {
 public:
  void add(std::function<void()> callback);
  bool isEmpty() const { return _callbacks.empty(); }
  // Runs the callbacks added so far, in order; callbacks added meanwhile wait for the next run.
  // A failing callback is logged and does not stop the others.
  void run();

 private:
  std::vector<std::function<void()>> _callbacks;
};
