#pragma once

#include <array>
#include <cstddef>

class PictureBox;
class PopAnimation;

// The three sets of four buttons and the way each set pops its target.
// Button n is the same button, and the same digit key, in every set.
class ButtonSets
{
public:
    enum class Set
    {
        Squares,
        Politicians,
        Band
    };

    struct Boxes
    {
        std::array<PictureBox *, 4> squares{};     // Nappi1..4
        std::array<PictureBox *, 4> politicians{}; // PNappi1..4
        std::array<PictureBox *, 4> band{};        // BNappi1..4
        PictureBox *virkamo1 = nullptr;            // politician 1 and its blink
        PictureBox *virkamo2 = nullptr;
        std::array<PictureBox *, 4> bandBase{}; // Tumo1, Kerpo1, Jusla1, Vaako1
        std::array<PictureBox *, 4> bandAlt{};  // Tumo2, Kerpo2, Jusla2, Vaako2
    };

    explicit ButtonSets(const Boxes &boxes) : m_boxes(boxes) {}

    // Shows the set with its base pictures and hides the others; its pop is
    // the one the next tick runs. Choosing the band starts every member's
    // picture cycle afresh.
    void choose(Set set);

    // Pops `target` the way the chosen set pops; 0 pops nothing.
    void pop(int target, PopAnimation &animation);

    // The picture phase of band member n (1..4): 0 before its first pop
    // since the band was chosen, then 1, 2, 1, 2...; a new game keeps it.
    int vaihe(int n) const { return m_vaihe[std::size_t(n - 1)]; }

    static constexpr int JumpSteps = 150;
    static constexpr int BlinkSteps = 300;
    // A band member's pop moves nothing: the new picture shows for two empty
    // loops of 150 iterations, one after the other, as long as one of 300.
    static constexpr int BandPause = 2 * 150;

private:
    // The pops of the three sets.
    void liikuta(int target, PopAnimation &animation) const;
    void pLiikuta(int target, PopAnimation &animation) const;
    void bLiikuta(int target, PopAnimation &animation);

    const Boxes m_boxes;
    Set m_chosen = Set::Squares;
    std::array<int, 4> m_vaihe{};
};
