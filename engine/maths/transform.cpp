#include "engine/maths/transform.h"

// Fields that derived classes set are zeroed as well: an indeterminate value
// read by the physics would differ between machines and break lockstep.
CTransform::CTransform()
    : collisionMode(0),
      filterFlags(0),
      isStatic(0),
      group(0),
      physicsEnabled(0),
      pairIndex(0),
      shape(0),
      angularDamping(0.0f),
      linearDamping(0.0f),
      scaleRateDamping(0.0f),
      maxSpeed(0.0f),
      mass(0.0f),
      radius(0.0f),
      bounceLoss(0.0f),
      typeId(0),
      userData(0) {}

void CTransform::Rotate(float ax, float ay, float az) {
    if (ax != 0.0f) {
        const Matrix4 turn = MatrixRotationX(ax);
        Vec3TransformNormalTo(axisY, turn, axisY);
        Vec3TransformNormalTo(axisZ, turn, axisZ);
    }
    if (ay != 0.0f) {
        const Matrix4 turn = MatrixRotationY(ay);
        Vec3TransformNormalTo(axisX, turn, axisX);
        Vec3TransformNormalTo(axisZ, turn, axisZ);
    }
    if (az != 0.0f) {
        const Matrix4 turn = MatrixRotationZ(az);
        Vec3TransformNormalTo(axisX, turn, axisX);
        Vec3TransformNormalTo(axisY, turn, axisY);
    }
}

void CTransform::GetRotationMatrix(Matrix4& out) const {
    out = Matrix4{{axisX.x, axisY.x, axisZ.x, 0.0f,
                   axisX.y, axisY.y, axisZ.y, 0.0f,
                   axisX.z, axisY.z, axisZ.z, 0.0f,
                   0.0f, 0.0f, 0.0f, 1.0f}};
}

void CTransform::GetInverseRotationMatrix(Matrix4& out) const {
    Matrix4 rotation;
    GetRotationMatrix(rotation);
    MatrixInverse(&out, nullptr, rotation);
}
