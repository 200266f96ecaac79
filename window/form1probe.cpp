/*
 * Each member reaches straight into the wrapped window: three return its turn cycle, its timer and
 * its busy time, and the rest call the window's own steps unchanged.
 */
#include "form1probe.h"

#include "form1.h"

const TurnCycle &Form1Probe::turns() const
{
    return m_form.m_turns;
}

const FormTimer &Form1Probe::timer1() const
{
    return *m_form.m_timer1;
}

const BusyTime &Form1Probe::busyTime() const
{
    return m_form.m_busy;
}

bool Form1Probe::tickNow() const
{
    return m_form.m_timer1->fireNow();
}

void Form1Probe::catchUp() const
{
    m_form.m_busy.advance();
}

void Form1Probe::press(int n) const
{
    m_form.painallus(n);
}

void Form1Probe::useKeymap(xkb_keymap *keymap) const
{
    m_form.m_digits.useKeymap(keymap);
}
