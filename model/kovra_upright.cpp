#include "model/kovra_upright.h"

namespace kovra {

TUprightTurn UprightTurnFor(int orientation) {
  // Each orientation names which side of the scene the stored picture's first
  // row and first column show.
  switch (orientation) {
    case 2:  // top, right: a mirror image
      return {true, 0};
    case 3:  // bottom, right: upside down
      return {false, 2};
    case 4:  // bottom, left: a mirror image upside down
      return {true, 2};
    case 5:  // left, top
      return {true, 3};
    case 6:  // right, top: the camera was held turned clockwise
      return {false, 1};
    case 7:  // right, bottom
      return {true, 1};
    case 8:  // left, bottom: the camera was held turned anticlockwise
      return {false, 3};
    default:  // 1: top, left
      return {};
  }
}

}  // namespace kovra
