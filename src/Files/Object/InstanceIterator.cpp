// The instance iterator: one instance, the room's instances, or an object's instances, followed by
// those pending a change into that object or a re-activation this step.
#include "Files/Object/Object.h"
#include "Files/Object/PendingInstances.h"
#include "Files/Room/ChangeLists.h"
#include "Files/Variable/Instance.h"
#include "Files/Variable/VariableAccess.h"

namespace {

// The first entry from position on that the walk of object takes from a pending list, or -1. The
// pending lists are short: the membership tests are cheap.
int32_t FindPending(const InstanceChangeList& list, int32_t from, const CObjectType* object) {
    const bool activations = &list == &ActivationChangeList;
    for (int32_t i = from < 0 ? 0 : from; i < list.Count(); ++i)
        if (Instance_PendingFor(list.At(i), object, activations)) return i;
    return -1;
}

const InstanceChangeList& PendingList(int32_t state) {
    return state == CInstanceIterator::kObjectChanges ? ObjectChangeList : ActivationChangeList;
}

}  // namespace

void CInstanceIterator::Init(int32_t target, CInstance* self, CInstance* other) {
    *this = CInstanceIterator{};
    m_target = target;
    if (target == kTargetSelf || target == kTargetOther) {
        m_state = kSingle;
        // Code that runs on no instance (the global initialisation, a script object's method) names
        // none as self or other.
        m_single = Variable_AsInstance(target == kTargetSelf ? self : other);
    } else if (target == kTargetAll) {
        m_state = kAll;
        const CInstanceList* room = Instance_RoomList();
        m_cursor = room != nullptr ? room->first : nullptr;
    } else if (target >= kObjectIndexLimit) {
        m_state = kSingle;
        m_single = Instance_FindById(target);
    } else if ((m_object = Object_Get(target)) != nullptr) {
        m_generation = g_ObjectEventGeneration;
        m_state = kObjectList;
        m_node = 0;
        if (m_object->instancesRecursive.empty()) {
            m_state = kObjectChanges;
        } else {
            m_nodeInstance = m_object->instancesRecursive.front();
        }
    }
}

bool CInstanceIterator::ObjectGone() {
    // Deleting an object moves the generation on: until it moves, no table lookup is needed.
    if (m_object == nullptr || g_ObjectEventGeneration == m_generation) return false;
    if (Object_Get(m_target) == m_object) {
        m_generation = g_ObjectEventGeneration;
        return false;
    }
    m_object = nullptr;
    m_nodeInstance = nullptr;
    m_state = kFinished;
    return true;
}

bool CInstanceIterator::LocateNode() {
    const std::vector<CInstance*>& list = m_object->instancesRecursive;
    if (m_node < list.size() && list[m_node] == m_nodeInstance) return true;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i] == m_nodeInstance) {
            m_node = i;
            return true;
        }
    }
    return false;
}

CInstance* CInstanceIterator::NodeAt(size_t position) {
    const std::vector<CInstance*>& list = m_object->instancesRecursive;
    m_node = position;
    m_nodeInstance = position < list.size() ? list[position] : nullptr;
    return m_nodeInstance;
}

CInstance* CInstanceIterator::Current() {
    switch (m_state) {
        case kSingle: return m_single;
        case kAll:
            if (m_cursor != nullptr) return m_cursor;
            // Then the instances activated in this step, still in the room's deactivated list.
            m_state = kActivations;
            m_position = 0;
            return Current();
        case kObjectList:
            if (ObjectGone()) return nullptr;
            // An instance that left the list is followed by the one that slid into its place; one
            // changed into another object in this step is no longer this object's.
            if (!LocateNode()) NodeAt(m_node);
            while (m_nodeInstance != nullptr && ObjectChangeList.Count() > 0 &&
                   !Instance_IsOf(m_nodeInstance, m_target))
                NodeAt(m_node + 1);
            if (m_nodeInstance != nullptr) return m_nodeInstance;
            m_state = kObjectChanges;
            m_position = 0;
            [[fallthrough]];
        case kObjectChanges:
        case kActivations:
            if (ObjectGone()) return nullptr;
            while (m_state != kFinished) {
                const int32_t found = FindPending(PendingList(m_state), m_position, m_object);
                if (found >= 0) {
                    m_position = found;
                    return PendingList(m_state).At(found);
                }
                m_state = m_state == kObjectChanges ? kActivations : kFinished;
                m_position = 0;
            }
            return nullptr;
        default: return nullptr;
    }
}

void CInstanceIterator::Next() {
    switch (m_state) {
        case kSingle: m_single = nullptr; break;
        case kAll:
            if (m_cursor != nullptr) m_cursor = m_cursor->i_depthnext;
            break;
        case kObjectList:
            if (ObjectGone()) break;
            // When the current instance left the list its successor already stands at m_node.
            if (NodeAt(LocateNode() ? m_node + 1 : m_node) == nullptr) {
                m_state = kObjectChanges;
                m_position = 0;
            }
            break;
        case kObjectChanges:
        case kActivations:
            if (++m_position >= PendingList(m_state).Count()) {
                m_state = m_state == kObjectChanges ? kActivations : kFinished;
                m_position = 0;
            }
            break;
        default: break;
    }
}
