#pragma once
// What an image block's view reads from its node, with the fallbacks the stored format allows:
// "align" other than left or right centres, and a "width" or "height" that is not a number counts
// as absent.
#include <QString>
#include <Qt>
#include <optional>

class Node;

enum class ImageAlignment { left, center, right };

struct ImageBlockData {
  QString source;
  ImageAlignment alignment = ImageAlignment::center;
  std::optional<double> width;   // none: the window's width
  std::optional<double> height;  // none: the picture's own height at that width

  static ImageBlockData fromNode(const Node &node);
  // Where the picture's box sits in the block: centre-left, centre or centre-right.
  Qt::Alignment qtAlignment() const;
};

// The image builder's check: an image block has neither text nor children.
bool validateImageBlockNode(const Node &node);
