// The descriptor images of level files: the physics descriptors as the SDK of the original game
// laid them out in memory (without the virtual-table word), stored little-endian. Each image is
// read field by field into our descriptors and written the same way, by one table of offsets
// per descriptor, so reading and writing cannot drift apart. Words that held addresses are
// never taken from a file and are written as 0.
#pragma once

#include "game/world/level_file_io.h"
#include "platform/physx/physx.h"

namespace levelimage {

constexpr size_t kActorImage = 92;
constexpr size_t kBodyImage = 120;
constexpr size_t kPlaneImage = 104;
constexpr size_t kSphereImage = 92;
constexpr size_t kBoxImage = 100;
constexpr size_t kCapsuleImage = 100;
constexpr size_t kMeshShapeImage = 96;  // convex and triangle mesh
constexpr size_t kMaxShapeImage = 104;
constexpr size_t kJointCommonImage = 104;
constexpr size_t kMaxJointImage = 200;

// Image size of a shape type; 0 for a type that has no image.
size_t ShapeImageSize(int type);
// Image size of a joint type 0..8; 0 for the others (no image, no joint).
size_t JointImageSize(int type);

// Reading gives false when a float of the image is not finite. hasObject: the user-data word
// was not zero (an object record follows the shapes).
bool ReadActorImage(const levelio::Image<kActorImage>& image, NxActorDesc& desc, bool& hasObject);
void WriteActorImage(const NxActorDesc& desc, bool hasObject, levelio::Image<kActorImage>& image);

bool ReadBodyImage(const levelio::Image<kBodyImage>& image, NxBodyDesc& desc);
void WriteBodyImage(const NxBodyDesc& desc, levelio::Image<kBodyImage>& image);

// The shape image over a descriptor of its type (desc.type says which). The mesh word is left
// to the caller.
bool ReadShapeImage(const levelio::Image<kMaxShapeImage>& image, NxShapeDesc& desc);
void WriteShapeImage(const NxShapeDesc& desc, levelio::Image<kMaxShapeImage>& image);

bool ReadJointImage(const levelio::Image<kMaxJointImage>& image, NxJointDesc& desc);
void WriteJointImage(const NxJointDesc& desc, levelio::Image<kMaxJointImage>& image);

}  // namespace levelimage
