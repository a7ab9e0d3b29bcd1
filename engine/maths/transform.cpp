#include "engine/maths/transform.h"

#include "engine/maths/transcendental.h"
#include "engine/maths/trig.h"

// Fields that derived classes set are zeroed as well: an indeterminate value
// read by the physics would differ between machines and break lockstep.
CTransform::CTransform()
    : pairIndex(0),
      angularDamping(0.0f),
      linearDamping(0.0f),
      scaleRateDamping(0.0f),
      maxSpeed(0.0f),
      mass(0.0f),
      radius(0.0f),
      bounceLoss(0.0f),
      collisionMode(0),
      filterFlags(0),
      group(0),
      physicsEnabled(0),
      shape(0),
      typeId(0),
      isStatic(0),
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

void CTransform::SetRotationZ(float az) {
    axisX = {1.0f, 0.0f, 0.0f};
    axisY = {0.0f, 1.0f, 0.0f};
    axisZ = {0.0f, 0.0f, 1.0f};
    if (az == 0.0f)
        return;
    // The quaternion of the unit z axis and its matrix, term for term as
    // MatrixRotationZ forms them: x and y are the signed zeros 0 x sine.
    const float half = az * 0.5f;
    const float sine = Sine(half);
    const double x = 0.0f * sine, y = 0.0f * sine, z = sine, w = FastCos(half);
    const float m0 = float(1.0 - 2.0 * y * y - 2.0 * z * z);
    const float m1 = float(2.0 * x * y + 2.0 * w * z);
    const float m2 = float(2.0 * x * z - 2.0 * w * y);
    const float m4 = float(2.0 * x * y - 2.0 * w * z);
    const float m5 = float(1.0 - 2.0 * x * x - 2.0 * z * z);
    const float m6 = float(2.0 * y * z + 2.0 * w * x);
    const float m8 = float(2.0 * x * z + 2.0 * w * y);
    const float m9 = float(2.0 * y * z - 2.0 * w * x);
    const float m10 = float(1.0 - 2.0 * x * x - 2.0 * y * y);
    // The unit axes through Vec3TransformNormalTo, zero terms included (they
    // decide the sign of a zero).
    axisX = {float(1.0 * m0 + 0.0 * m4 + 0.0 * m8), float(1.0 * m1 + 0.0 * m5 + 0.0 * m9),
             float(1.0 * m2 + 0.0 * m6 + 0.0 * m10)};
    axisY = {float(0.0 * m0 + 1.0 * m4 + 0.0 * m8), float(0.0 * m1 + 1.0 * m5 + 0.0 * m9),
             float(0.0 * m2 + 1.0 * m6 + 0.0 * m10)};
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
