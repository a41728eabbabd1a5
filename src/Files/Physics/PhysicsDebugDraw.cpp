// Debug drawing in room units with the graphics layer's primitives: the whole world through the
// library's debug drawing, and one instance's body and joints.
#include <cmath>

#include "Files/Graphics/Primitives.h"
#include "Files/Physics/PhysicsLibrary.h"

namespace {

// A library colour component becomes a byte by truncation to its low 8 bits: 1.0 gives 0.
int32_t ColourByte(float c) { return static_cast<int32_t>(c * 256.0f) & 0xFF; }

// Each component goes through ColourByte, so 0.5 becomes 128.
void SetColour(const b2Color& c) { GR_Draw_SetColour(GR_MakeColourRGB(ColourByte(c.r), ColourByte(c.g), ColourByte(c.b))); }

// Length of a transform's axes, in metres.
constexpr float kAxisLength = 0.4f;
// Half the size of the cross marking a revolute joint, in pixels.
constexpr float kCross = 2.0f;

}  // namespace

// --- The world's renderer ---------------------------------------------------------------------------

void CPhysicsDebugRender::DrawPolygon(const b2Vec2* v, int32 count, const b2Color& colour) {
    SetColour(colour);
    // The library works in metres; this factor brings its coordinates to room units, as in the
    // other callbacks.
    const float k = Inverse();
    for (int32 i = 0; i < count; ++i) {
        const b2Vec2& a = v[i];
        // The remainder closes the outline: with four corners the last line runs from 3 back to 0.
        const b2Vec2& b = v[(i + 1) % count];
        GR_Draw_Line(a.x * k, a.y * k, b.x * k, b.y * k);
    }
}

void CPhysicsDebugRender::DrawSolidPolygon(const b2Vec2* v, int32 count, const b2Color& colour) {
    SetColour(colour);
    const float k = Inverse();
    // A fan of triangles from corner 0, which fills the shape correctly because the library's
    // polygons are convex. Five corners give three triangles; fewer than three give none.
    for (int32 i = 1; i + 1 < count; ++i)
        GR_Draw_Triangle(v[0].x * k, v[0].y * k, v[i].x * k, v[i].y * k, v[i + 1].x * k, v[i + 1].y * k, false);
}

void CPhysicsDebugRender::DrawCircle(const b2Vec2& c, float radius, const b2Color& colour) {
    SetColour(colour);
    const float k = Inverse();
    // The ellipse is given by its bounding box, so the radius is applied in metres before scaling.
    // The last argument is what sets this apart from the solid version.
    GR_Draw_Ellipse((c.x - radius) * k, (c.y - radius) * k, (c.x + radius) * k, (c.y + radius) * k, true);
}

// The unnamed axis argument is not used, so a solid circle does not show its rotation.
void CPhysicsDebugRender::DrawSolidCircle(const b2Vec2& c, float radius, const b2Vec2&, const b2Color& colour) {
    SetColour(colour);
    const float k = Inverse();
    GR_Draw_Ellipse((c.x - radius) * k, (c.y - radius) * k, (c.x + radius) * k, (c.y + radius) * k, false);
}

void CPhysicsDebugRender::DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) {
    SetColour(colour);
    const float k = Inverse();
    GR_Draw_Line(p1.x * k, p1.y * k, p2.x * k, p2.y * k);
}

// The x axis in red, the y axis in blue.
void CPhysicsDebugRender::DrawTransform(const b2Transform& xf) {
    const float k = Inverse();
    const b2Vec2 p = xf.p;
    // The transform holds the cosine and sine of its angle, which are already the turned x axis;
    // the y axis is the same vector turned by a further 90 degrees. At angle 0 the ends lie 0.4 m
    // along x and along y.
    const b2Vec2 x = p + kAxisLength * b2Vec2(xf.q.c, xf.q.s);
    const b2Vec2 y = p + kAxisLength * b2Vec2(-xf.q.s, xf.q.c);
    // Colours here have red in the low byte and blue in the high one.
    GR_Draw_SetColour(0x0000FF);
    GR_Draw_Line(p.x * k, p.y * k, x.x * k, x.y * k);
    GR_Draw_SetColour(0xFF0000);
    GR_Draw_Line(p.x * k, p.y * k, y.x * k, y.y * k);
}

// The size asked for by the library is ignored.
void CPhysicsDebugRender::DrawPoint(const b2Vec2& p, float, const b2Color& colour) {
    SetColour(colour);
    GR_Draw_Point(p.x * Inverse(), p.y * Inverse());
}

// The caller's flags and the library's bits are numbered differently, so they are translated one
// by one. For example, 12 asks for centres of mass and bounding boxes. A value with none of the
// listed bits returns before the world is walked.
void CPhysicsWorld::DrawDebug(int32_t flags) {
    uint32 bits = 0;
    if (flags & 1) bits |= b2Draw::e_shapeBit;
    if (flags & 2) bits |= b2Draw::e_jointBit;
    if (flags & 4) bits |= b2Draw::e_centerOfMassBit;
    if (flags & 8) bits |= b2Draw::e_aabbBit;
    if (flags & 64) bits |= b2Draw::e_pairBit;
    if (bits == 0) return;
    // The bits are on just for this call. Clearing them afterwards leaves the renderer with
    // nothing enabled between calls.
    m_debugRender->SetFlags(bits);
    m_world->DebugDraw();
    m_debugRender->SetFlags(0);
}

// --- One body ---------------------------------------------------------------------------------------

// A circle is drawn about the body's origin, whatever its own centre.
void CPhysicsObject::DrawDebug(float k) const {
    if (body == nullptr) return;
    const b2Vec2 p = body->GetPosition();
    const float a = body->GetAngle();
    // Worked out once, since the angle is the same for every corner of every fixture on the body.
    const float c = std::cos(a), s = std::sin(a);
    for (const b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext()) {
        if (f->GetType() == b2Shape::e_circle) {
            const float r = f->GetShape()->m_radius;
            GR_Draw_Ellipse((p.x - r) * k, (p.y - r) * k, (p.x + r) * k, (p.y + r) * k, true);
        } else if (f->GetType() == b2Shape::e_polygon) {
            const auto* polygon = static_cast<const b2PolygonShape*>(f->GetShape());
            const auto at = [&](int32 i) {
                const b2Vec2& v = polygon->m_vertices[i];
                // Corners are stored relative to the body, so each is turned first and shifted
                // second. At 90 degrees, (1,0) becomes (0,1) plus the body's position.
                return b2Vec2(v.x * c - v.y * s + p.x, v.x * s + v.y * c + p.y);
            };
            for (int32 i = 0; i < polygon->m_count; ++i) {
                const b2Vec2 from = at(i), to = at((i + 1) % polygon->m_count);
                GR_Draw_Line(from.x * k, from.y * k, to.x * k, to.y * k);
            }
        }
    }
    // The library lists a joint under both of its bodies, so it is found from either one.
    for (const b2JointEdge* edge = body->GetJointList(); edge != nullptr; edge = edge->next) {
        b2Joint* joint = edge->joint;
        // Anchors are scaled before use, so the cross size below is added in pixels and does not
        // change with the scale.
        const b2Vec2 anchorA = k * joint->GetAnchorA();
        const b2Vec2 anchorB = k * joint->GetAnchorB();
        switch (joint->GetType()) {
        case e_revoluteJoint:
            GR_Draw_Line(anchorA.x - kCross, anchorA.y - kCross, anchorA.x + kCross, anchorA.y + kCross);
            GR_Draw_Line(anchorA.x - kCross, anchorA.y + kCross, anchorA.x + kCross, anchorA.y - kCross);
            break;
        case e_prismaticJoint:
            // Joins the first anchor to this body's origin, so the line differs with the body it
            // is drawn for.
            GR_Draw_Line(anchorA.x, anchorA.y, p.x * k, p.y * k);
            break;
        case e_distanceJoint:
            // A rope is also a distance joint to the library, and just our own record tells them
            // apart. Ropes are left undrawn, while a joint with no record is drawn.
            if (const CPhysicsJoint* record = PhysicsJoint_FindByJoint(joint); record && record->kind == kJointRope) break;
            GR_Draw_Line(anchorA.x, anchorA.y, anchorB.x, anchorB.y);
            break;
        case e_pulleyJoint: {
            const auto* pulley = static_cast<const b2PulleyJoint*>(joint);
            const b2Vec2 groundA = k * pulley->GetGroundAnchorA();
            const b2Vec2 groundB = k * pulley->GetGroundAnchorB();
            // Draws the rope on this body's side alone, then the line between the two ground
            // anchors. The other side appears when the other body is drawn.
            if (joint->GetBodyA() == body) GR_Draw_Line(anchorA.x, anchorA.y, groundA.x, groundA.y);
            else GR_Draw_Line(anchorB.x, anchorB.y, groundB.x, groundB.y);
            GR_Draw_Line(groundA.x, groundA.y, groundB.x, groundB.y);
            break;
        }
        default:
            break;
        }
    }
}
