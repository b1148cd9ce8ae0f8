// One-row constraints of our own on Bullet's solver: the distance joint keeps the anchors
// between a minimum and maximum distance, the pulley keeps rope length a + ratio * b within
// the rope (or exactly at it when rigid).
#pragma once

#include "platform/physx/src/internal.h"

namespace zn::px {

// A row is J v with J made of the linear and angular parts of each body, driven towards
// -erp * fps * C when C leaves its allowed side.
struct ConstraintRow {
    btVector3 linA, angA, linB, angB;
    btScalar error = 0;  // C
    btScalar low = -SIMD_INFINITY, high = SIMD_INFINITY;
};

class RowConstraint : public btTypedConstraint {
public:
    RowConstraint(btRigidBody& a, btRigidBody& b)
        : btTypedConstraint(POINT2POINT_CONSTRAINT_TYPE, a, b)
    {
    }
    void getInfo1(btConstraintInfo1* info) override
    {
        rows_.clear();
        makeRows(rows_);
        info->m_numConstraintRows = static_cast<int>(rows_.size());
        info->nub = 6 - info->m_numConstraintRows;
    }
    void getInfo2(btConstraintInfo2* info) override
    {
        btScalar k = info->fps * 0.8f * stiffness_;  // firmer than contacts, as joints should be
        for (size_t r = 0; r < rows_.size(); ++r) {
            int o = static_cast<int>(r) * info->rowskip;
            const ConstraintRow& row = rows_[r];
            for (int i = 0; i < 3; ++i) {
                info->m_J1linearAxis[o + i] = row.linA[i];
                info->m_J1angularAxis[o + i] = row.angA[i];
                info->m_J2linearAxis[o + i] = row.linB[i];
                info->m_J2angularAxis[o + i] = row.angB[i];
            }
            info->m_constraintError[o] = -k * row.error;
            info->m_lowerLimit[o] = row.low;
            info->m_upperLimit[o] = row.high;
        }
    }
    void setParam(int, btScalar, int) override {}
    btScalar getParam(int, int) const override { return 0; }
    void setStiffness(btScalar s) { stiffness_ = s; }

protected:
    virtual void makeRows(std::vector<ConstraintRow>& rows) = 0;

private:
    std::vector<ConstraintRow> rows_;
    btScalar stiffness_ = 1;
};

}  // namespace zn::px
