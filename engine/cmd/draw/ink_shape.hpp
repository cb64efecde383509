#pragma once
// Ink to Shape: which clean shape a freehand stroke looks like.

#include <vector>

#include "model/drawing.hpp"

namespace quorvel::engine::draw {

// The points of a stroke relative to its box's top-left corner, and the box's size (each at least 1):
// a stroke whose ends lie apart by a quarter of the larger side or more is a Line; a closed stroke that
// passes near three or four corners of its box is a Rectangle, one near the top middle and both bottom
// corners a Triangle, any other an Ellipse.
model::ShapeKind recognize_ink_shape(const std::vector<model::InkPoint>& points, float width, float height);

}  // namespace quorvel::engine::draw
