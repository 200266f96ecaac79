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

void ButtonSets::show(Set set)
{
    setVisible(m.nappi, set == Set::Tavalliset);
    switch (set) {
    case Set::Tavalliset:
        setVisible(m.pNappi, false);
        setVisible(m.bNappi, false);
        break;
    case Set::Poliitikot:
        m.pNappi[0]->setPicture(m.virkamo1->picture());
        setVisible(m.pNappi, true);
        setVisible(m.bNappi, false);
        break;
    case Set::Rimpula:
        for (size_t i = 0; i < 4; ++i) {
            m.bNappi[i]->setVisible(true);
            m.bNappi[i]->setPicture(m.bandBase[i]->picture());
        }
        setVisible(m.pNappi, false);
        break;
    }
}

void ButtonSets::liikuta(int target, PopAnimation &animation) const
{
    if (isButton(target))
        bounce(animation, m.nappi[size_t(target - 1)], Up);
}

void ButtonSets::pLiikuta(int target, PopAnimation &animation) const
{
    switch (target) {
    case 1:
        // The blink lasts as long as the hidden holder takes to walk down;
        // the holder then jumps back in one step.
        animation.setPicture(m.pNappi[0], m.virkamo2);
        animation.move(m.virkamo1, Down, BlinkSteps);
        animation.setPicture(m.pNappi[0], m.virkamo1);
        animation.jump(m.virkamo1, -BlinkSteps);
        break;
    case 2:
    case 4:
        bounce(animation, m.pNappi[size_t(target - 1)], Down);
        break;
    case 3:
        bounce(animation, m.pNappi[2], Up);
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
    animation.setPicture(m.bNappi[i], vaihe == 1 ? m.bandAlt[i] : m.bandBase[i]);
    animation.pause(BandPauseLoop);
    animation.pause(BandPauseLoop);
}
