// Unit tests of script objects: object mode on over a fresh variable table with the test's error
// catcher; at the end every value the test kept is released, the script-object state reset and the
// collector run.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/VM.h"
#include "Files/Javascript/JSObject.h"
#include "Files/Javascript/JSThrow.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Variable/GarbageCollector.h"

class ObjectModeFixture : public ::testing::Test {
protected:
    void Open(int32_t instanceVariables, ErrorCatcher catcher) {
        g_GameHeader.objectMode = true;
        Code_Variable_Free();
        Code_Variable_SetCounts(0, instanceVariables, 0);
        m_saved = Error_SetCatcher(catcher);
    }
    void TearDown() override {
        for (RValue& v : m_held) RValue_Release(&v);
        JS_ResetExceptionState();
        VM_PendingThrow.pending = false;
        JS_FreeBuiltinObjects();
        GC_Collect();
        Error_SetCatcher(m_saved);
        Code_Variable_Free();
        g_GameHeader.objectMode = false;
    }
    // A new plain object, kept until the test ends.
    ZVObjectBase* NewObject() {
        m_held.push_back(RValue_MakeUnset());
        return JS_NewObjectValue(&m_held.back());
    }
    std::vector<RValue> m_held;
    ErrorCatcher m_saved = nullptr;
};
