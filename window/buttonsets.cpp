#include "buttonsets.h"

#include "picturebox.h"
#include "popanimation.h"

namespace {
void setVisible(const std::array<PictureBox *, 4> &boxes, bool visible)
{
    for (PictureBox *box : boxes)
        box->setVisible(visible);
}

constexpr int Up = -1;
constexpr int Down = +1;

void bounce(PopAnimation &animation, PictureBox *box, int first)
{
    animation.move(box, first, ButtonSets::JumpSteps);
    animation.move(box, -first, ButtonSets::JumpSteps);
}

bool isButton(int target)
{
    return target >= 1 && target <= 4;
}
} // namespace

void ButtonSets::choose(Set set)
{
    m_chosen = set;
    setVisible(m_boxes.squares, set == Set::Squares);
    switch (set) {
    case Set::Squares:
        setVisible(m_boxes.politicians, false);
        setVisible(m_boxes.band, false);
        break;
    case Set::Politicians:
        m_boxes.politicians[0]->setPicture(m_boxes.virkamo1->picture());
        setVisible(m_boxes.politicians, true);
        setVisible(m_boxes.band, false);
        break;
    case Set::Band:
        // Every member shows its base picture again, so every cycle starts
        // afresh: the next pop of each member shows its alternate. A counter
        // kept from before would make a member "pop" to the base picture it
        // already shows, and the player could not see the target.
        m_vaihe = {};
        for (size_t i = 0; i < 4; ++i) {
            m_boxes.band[i]->setVisible(true);
            m_boxes.band[i]->setPicture(m_boxes.bandBase[i]->picture());
        }
        setVisible(m_boxes.politicians, false);
        break;
    }
}

void ButtonSets::pop(int target, PopAnimation &animation)
{
    switch (m_chosen) {
    case Set::Squares:
        liikuta(target, animation);
        break;
    case Set::Politicians:
        pLiikuta(target, animation);
        break;
    case Set::Band:
        bLiikuta(target, animation);
        break;
    }
}

void ButtonSets::liikuta(int target, PopAnimation &animation) const
{
    if (isButton(target))
        bounce(animation, m_boxes.squares[size_t(target - 1)], Up);
}

void ButtonSets::pLiikuta(int target, PopAnimation &animation) const
{
    switch (target) {
    case 1:
        // The blink lasts as long as the hidden holder takes to walk down;
        // the holder then jumps back in one step.
        animation.setPicture(m_boxes.politicians[0], m_boxes.virkamo2);
        animation.move(m_boxes.virkamo1, Down, BlinkSteps);
        animation.setPicture(m_boxes.politicians[0], m_boxes.virkamo1);
        animation.jump(m_boxes.virkamo1, -BlinkSteps);
        break;
    case 2:
    case 4:
        bounce(animation, m_boxes.politicians[size_t(target - 1)], Down);
        break;
    case 3:
        bounce(animation, m_boxes.politicians[2], Up);
        break;
    default:
        break;
    }
}

void ButtonSets::bLiikuta(int target, PopAnimation &animation)
{
    if (!isButton(target))
        return;
    const size_t i = size_t(target - 1);
    int &vaihe = m_vaihe[i];
    vaihe = vaihe + 1 == 3 ? 1 : vaihe + 1;
    animation.setPicture(m_boxes.band[i], vaihe == 1 ? m_boxes.bandAlt[i] : m_boxes.bandBase[i]);
    animation.pause(BandPause);
}
