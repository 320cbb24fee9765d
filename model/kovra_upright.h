// How a picture stored in a camera's orientation is turned to be seen upright:
// the eight Exif orientations as a mirror and a number of quarter turns.
#pragma once

namespace kovra {

struct TUprightTurn {
  // Mirror left to right first (the stored picture is a mirror image)...
  bool Mirror = false;
  // ...then turn clockwise by this many quarter turns (0..3).
  int QuarterTurns = 0;

  friend bool operator==(const TUprightTurn&, const TUprightTurn&) = default;
};

// The turn for an Exif orientation (1..8, as TExifData::GetOrientation gives
// it); any other value is taken as 1, the picture stored upright. Never throws.
TUprightTurn UprightTurnFor(int orientation);

}  // namespace kovra
