// simulate / fetchResults on Bullet.
//
// simulate(dt) adds dt to the time left over from the last call and runs as many fixed
// sub-steps of maxTimestep as fit, at most maxIter (time beyond that is dropped). Each
// sub-step is one Bullet step. Before it: kinematic actors are placed on their way to the
// move target, pending forces are applied (smooth impulses divided over the sub-steps),
// effectors and joint motors act, triggers follow their actors. After it: the touching actor
// pairs and trigger overlaps are compared with those of the sub-step before, and start and
// end of touch, trigger enter and leave are collected, filtered by the pair flags of the two
// actor groups and the trigger's flags. fetchResults() delivers them on the calling thread,
// contacts (once per actor pair and simulate, events merged) before triggers, each in the
// order found; within a sub-step pairs are ordered by the actors' creation.
#include <algorithm>
#include <cassert>
#include <cmath>

#include "platform/physx/src/internal.h"

namespace zn::px {

namespace {

// Points closer than this count as touching; Bullet keeps points a little apart as well.
constexpr btScalar kTouchDistance = 0.01f;

btTransform Lerp(const btTransform& a, const btTransform& b, btScalar t)
{
    btQuaternion qa = a.getRotation(), qb = b.getRotation();
    return btTransform(qa.slerp(qb, t), a.getOrigin().lerp(b.getOrigin(), t));
}

PairKey OrderedKey(ActorImpl*& a, ActorImpl*& b)
{
    if (b->serial < a->serial) std::swap(a, b);
    return PairKey{a, b};
}

}  // namespace

void SceneImpl::simulate(NxReal dt)
{
    assert(!locked && "simulate is not re-entrant");
    if (locked || !std::isfinite(dt) || dt < 0) return;
    // Replaced actor arrays were kept for walks that ended before this step.
    if (actorBuffers.size() > 1) actorBuffers.erase(actorBuffers.begin(), actorBuffers.end() - 1);
    accumulator += dt;
    int count = static_cast<int>(std::floor(accumulator / subStep + 1e-4f));
    if (count > static_cast<int>(maxIter)) {
        count = static_cast<int>(maxIter);
        accumulator = 0;
    } else {
        accumulator = std::max<NxReal>(0, accumulator - count * subStep);
    }
    overlapAtStart = overlapping;
    locked = true;
    for (int i = 0; i < count; ++i) stepOnce(subStep, i, count);
    if (count > 0) {
        for (auto& a : actorStore) {
            a->forces.clear();
            a->hasTarget = false;
        }
        // One stay a simulate for every overlap that began before it and goes on.
        std::vector<TriggerEvent> stays;
        for (auto& [key, on] : overlapping) {
            if (!overlapAtStart.count(key)) continue;
            auto* t = static_cast<ShapeCore*>(const_cast<void*>(key.a));
            auto* o = static_cast<ShapeCore*>(const_cast<void*>(key.b));
            if (t->flags & NX_TRIGGER_ON_STAY) stays.push_back({t, o, NX_TRIGGER_ON_STAY});
        }
        std::sort(stays.begin(), stays.end(), [](const TriggerEvent& x, const TriggerEvent& y) {
            if (x.trigger->actor->serial != y.trigger->actor->serial)
                return x.trigger->actor->serial < y.trigger->actor->serial;
            return x.other->actor->serial < y.other->actor->serial;
        });
        triggerEvents.insert(triggerEvents.end(), stays.begin(), stays.end());
    }
    locked = false;
    resultsPending = true;
}

void SceneImpl::stepOnce(btScalar h, int index, int count)
{
    for (auto& a : actorStore) {
        ActorImpl& actor = *a;
        if (actor.isKinematic() && actor.hasTarget) {
            btTransform p = Lerp(actor.moveStart, actor.moveTarget, btScalar(index + 1) / count);
            // The body moves there during this step; Bullet derives its velocity from the change.
            actor.body->setWorldTransform(p * actor.massLocal);
            world->updateSingleAabb(actor.body.get());
        }
        if (!actor.forces.empty() && actor.isSimulatedDynamic()) {
            for (const PendingForce& f : actor.forces) {
                btVector3 force = f.smooth ? f.force / (h * count) : f.force;
                if (f.torque)
                    actor.body->applyTorque(force);
                else if (f.atPoint)
                    actor.body->applyForce(force, f.relPos);
                else
                    actor.body->applyCentralForce(force);
            }
            actor.body->activate(true);
        }
        actor.syncTriggers();
    }
    for (auto& e : effectors) e->apply();
    for (auto& j : joints)
        if (!j->broken) j->preStep(h);

    world->stepSimulation(h, 0, h);

    for (auto& a : actorStore) {
        if (!a->isSimulatedDynamic()) continue;
        if (a->maxAngularVelocity > 0) {
            btVector3 w = a->body->getAngularVelocity();
            if (w.length() > a->maxAngularVelocity)
                a->body->setAngularVelocity(w.normalized() * a->maxAngularVelocity);
        }
    }
    for (auto& j : joints) {
        if (!j->broken && j->constraint && !j->constraint->isEnabled()) {
            j->broken = true;
            brokenJoints.push_back(j.get());
        }
    }
    collectContacts();
}

void SceneImpl::sanitizeManifolds()
{
    int n = dispatcher->getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
        if (m->getNumContacts() == 0) continue;
        const btManifoldPoint& p = m->getContactPoint(0);
        ShapeCore* s0 = shapeOf(m->getBody0(), p.m_index0);
        ShapeCore* s1 = shapeOf(m->getBody1(), p.m_index1);
        if (!s0 || !s1 || !shapesCollide(s0, s1) || !actorsMayTouch(s0->actor, s1->actor))
            m->clearManifold();
    }
}

void SceneImpl::collectContacts()
{
    std::unordered_map<PairKey, TouchInfo, PairKeyHash> nowTouching;
    std::unordered_map<PairKey, bool, PairKeyHash> nowOverlapping;
    std::vector<PairKey> touchOrder;
    std::vector<std::pair<ShapeCore*, ShapeCore*>> overlapOrder;

    int n = dispatcher->getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
        int points = m->getNumContacts();
        if (points == 0) continue;
        const btCollisionObject* o0 = m->getBody0();
        const btCollisionObject* o1 = m->getBody1();
        bool t0 = o0->getUserIndex() == kTriggerObject;
        bool t1 = o1->getUserIndex() == kTriggerObject;
        if (t0 || t1) {
            if (t0 && t1) continue;
            for (int k = 0; k < points; ++k) {
                const btManifoldPoint& p = m->getContactPoint(k);
                if (p.getDistance() > 0) continue;
                ShapeCore* trig = shapeOf(t0 ? o0 : o1, t0 ? p.m_index0 : p.m_index1);
                ShapeCore* other = shapeOf(t0 ? o1 : o0, t0 ? p.m_index1 : p.m_index0);
                if (!trig || !other || other->isTrigger() || !other->actor->dynamic) continue;
                if (!shapesCollide(trig, other) || !actorsMayTouch(trig->actor, other->actor))
                    continue;
                PairKey key{trig, other};
                if (nowOverlapping.emplace(key, true).second)
                    overlapOrder.emplace_back(trig, other);
            }
            continue;
        }
        ActorImpl* a0 = static_cast<ActorImpl*>(o0->getUserPointer());
        ActorImpl* a1 = static_cast<ActorImpl*>(o1->getUserPointer());
        if (!a0->isSimulatedDynamic() && !a1->isSimulatedDynamic()) continue;
        // Pairs that report nothing are not followed (most bricks resting on the board).
        if (!(sdk.pairFlagsOf(a0->group, a1->group) &
              (NX_NOTIFY_ON_START_TOUCH | NX_NOTIFY_ON_END_TOUCH)))
            continue;
        ContactShapePair sp{};
        for (int k = 0; k < points; ++k) {
            const btManifoldPoint& p = m->getContactPoint(k);
            if (p.getDistance() > kTouchDistance) continue;
            if (sp.points.empty()) {
                sp.shapes[0] = shapeOf(o0, p.m_index0) ? shapeOf(o0, p.m_index0)->self : nullptr;
                sp.shapes[1] = shapeOf(o1, p.m_index1) ? shapeOf(o1, p.m_index1)->self : nullptr;
                sp.normal = ToNx(p.m_normalWorldOnB);
            }
            sp.points.push_back(ToNx((p.getPositionWorldOnA() + p.getPositionWorldOnB()) * 0.5f));
            sp.separations.push_back(static_cast<NxReal>(p.getDistance()));
        }
        if (sp.points.empty()) continue;
        ActorImpl* first = a0;
        ActorImpl* second = a1;
        PairKey key = OrderedKey(first, second);
        if (first != a0) {
            std::swap(sp.shapes[0], sp.shapes[1]);
            sp.normal = -sp.normal;
        }
        auto [it, fresh] = nowTouching.try_emplace(key);
        if (fresh) {
            it->second.actors[0] = first;
            it->second.actors[1] = second;
            touchOrder.push_back(key);
        }
        it->second.stream.pairs.push_back(std::move(sp));
    }

    // Contacts: start for new pairs, end for pairs gone while they may still collide (a pair
    // whose groups were switched off just stops, without an end).
    std::vector<std::pair<PairKey, NxU32>> found;
    for (const PairKey& k : touchOrder)
        if (!touching.count(k)) found.emplace_back(k, NX_NOTIFY_ON_START_TOUCH);
    for (auto& [k, info] : touching) {
        if (nowTouching.count(k)) continue;
        ActorImpl* a = info.actors[0];
        ActorImpl* b = info.actors[1];
        bool may = actorsMayTouch(a, b);
        if (may) {
            may = false;
            for (auto& sa : a->shapes)
                for (auto& sb : b->shapes)
                    may = may || (!sa->isTrigger() && !sb->isTrigger() &&
                                  shapesCollide(sa.get(), sb.get()));
        }
        if (may) found.emplace_back(k, NX_NOTIFY_ON_END_TOUCH);
    }
    std::sort(found.begin(), found.end(), [](const auto& x, const auto& y) {
        auto* xa = static_cast<const ActorImpl*>(x.first.a);
        auto* ya = static_cast<const ActorImpl*>(y.first.a);
        if (xa->serial != ya->serial) return xa->serial < ya->serial;
        return static_cast<const ActorImpl*>(x.first.b)->serial <
               static_cast<const ActorImpl*>(y.first.b)->serial;
    });
    for (auto& [k, ev] : found) {
        bool start = ev == NX_NOTIFY_ON_START_TOUCH;
        TouchInfo& info = start ? nowTouching[k] : touching[k];
        NxU32 flags = sdk.pairFlagsOf(info.actors[0]->group, info.actors[1]->group) & ev;
        if (!flags) continue;
        auto [idx, fresh] = contactEventIndex.try_emplace(k, contactEvents.size());
        if (fresh) contactEvents.push_back({{info.actors[0], info.actors[1]}, 0, {}});
        ContactEvent& e = contactEvents[idx->second];
        e.events |= flags;
        e.stream = info.stream;
    }
    // Keep the latest points of pairs still touching for the stream of a later start.
    for (auto& [k, idx] : contactEventIndex) {
        auto it = nowTouching.find(k);
        if (it != nowTouching.end()) contactEvents[idx].stream = it->second.stream;
    }
    touching = std::move(nowTouching);

    // Triggers.
    std::vector<TriggerEvent> trig;
    for (auto& [t, o] : overlapOrder)
        if (!overlapping.count(PairKey{t, o}) && (t->flags & NX_TRIGGER_ON_ENTER))
            trig.push_back({t, o, NX_TRIGGER_ON_ENTER});
    for (auto& [k, on] : overlapping) {
        if (nowOverlapping.count(k)) continue;
        auto* t = static_cast<ShapeCore*>(const_cast<void*>(k.a));
        auto* o = static_cast<ShapeCore*>(const_cast<void*>(k.b));
        if ((t->flags & NX_TRIGGER_ON_LEAVE) && t->isTrigger() && !o->isTrigger() &&
            shapesCollide(t, o))
            trig.push_back({t, o, NX_TRIGGER_ON_LEAVE});
    }
    std::sort(trig.begin(), trig.end(), [](const TriggerEvent& x, const TriggerEvent& y) {
        if (x.trigger->actor->serial != y.trigger->actor->serial)
            return x.trigger->actor->serial < y.trigger->actor->serial;
        if (x.other->actor->serial != y.other->actor->serial)
            return x.other->actor->serial < y.other->actor->serial;
        return x.status < y.status;
    });
    triggerEvents.insert(triggerEvents.end(), trig.begin(), trig.end());
    overlapping = std::move(nowOverlapping);
}

void SceneImpl::dropActorFromReports(ActorImpl* a)
{
    for (auto it = touching.begin(); it != touching.end();)
        it = (it->second.actors[0] == a || it->second.actors[1] == a) ? touching.erase(it) : ++it;
    for (auto& s : a->shapes) dropShapeFromReports(s.get());
    std::vector<ContactEvent> kept;
    for (auto& e : contactEvents)
        if (e.actors[0] != a && e.actors[1] != a) kept.push_back(std::move(e));
    contactEvents = std::move(kept);
    contactEventIndex.clear();
    for (size_t i = 0; i < contactEvents.size(); ++i)
        contactEventIndex[PairKey{contactEvents[i].actors[0], contactEvents[i].actors[1]}] = i;
    // Streams of other pairs may name this actor's shapes: drop those shape pairs.
    for (auto& e : contactEvents)
        for (auto& sp : e.stream.pairs)
            for (auto*& s : sp.shapes)
                if (s && &s->getActor() == a) s = nullptr;
}

void SceneImpl::dropShapeFromReports(ShapeCore* s)
{
    for (auto* m : {&overlapping, &overlapAtStart})
        for (auto it = m->begin(); it != m->end();)
            it = (it->first.a == s || it->first.b == s) ? m->erase(it) : ++it;
    triggerEvents.erase(
        std::remove_if(triggerEvents.begin(), triggerEvents.end(),
                       [s](const TriggerEvent& e) { return e.trigger == s || e.other == s; }),
        triggerEvents.end());
}

bool SceneImpl::fetchResults(NxSimulationStatus, bool, NxU32* errorState)
{
    if (errorState) *errorState = 0;
    if (!resultsPending) return true;
    resultsPending = false;
    deliverReports();
    return true;
}

void SceneImpl::deliverReports()
{
    std::vector<ContactEvent> contacts = std::move(contactEvents);
    std::vector<TriggerEvent> triggers = std::move(triggerEvents);
    std::vector<JointCore*> broken = std::move(brokenJoints);
    contactEvents.clear();
    contactEventIndex.clear();
    triggerEvents.clear();
    brokenJoints.clear();

    locked = true;
    if (desc.userContactReport) {
        for (auto& e : contacts) {
            NxContactPair pair;
            pair.actors[0] = e.actors[0];
            pair.actors[1] = e.actors[1];
            pair.stream = &e.stream;
            desc.userContactReport->onContactNotify(pair, e.events);
        }
    }
    if (desc.userTriggerReport) {
        for (auto& e : triggers)
            desc.userTriggerReport->onTrigger(*e.trigger->self, *e.other->self, e.status);
    }
    std::vector<JointCore*> release;
    if (desc.userNotify) {
        for (JointCore* j : broken)
            if (desc.userNotify->onJointBreak(j->maxForce, *j->self)) release.push_back(j);
    }
    locked = false;
    for (JointCore* j : release) releaseJointCore(j);
}

}  // namespace zn::px
