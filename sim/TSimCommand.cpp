/*
 * Turns one text steering line into calls on the device's shooter. The first word picks the action
 * and any later words are its arguments. A parse or validation failure returns an error before the
 * shooter is touched. The path and figure commands build a complete value first and hand it over
 * only when every part is valid.
 */
#include "sim/TSimCommand.h"

#include <cmath>
#include <sstream>

namespace {

// Accepts exactly T:X,Y with nothing after it, so "1.5:10,-3" gives T 1.5, X 10, Y -3, while
// trailing text or a non-finite number fails.
bool ParsePathPoint(const std::string& word, TSimPathPoint& p) {
    char colon = 0, comma = 0;
    std::istringstream in(word);
    if (!(in >> p.T >> colon >> p.X >> comma >> p.Y) || colon != ':' || comma != ',') return false;
    in >> std::ws;
    return in.eof() && std::isfinite(p.T) && std::isfinite(p.X) && std::isfinite(p.Y);
}

std::string Status(TSimDevice& device) {
    TSimSensor& s = device.Sensor();
    std::ostringstream out;
    // Parameter indexes 28 and 3 of the sensor are printed under the names datamode and rowbin.
    out << "ok preset=" << s.Preset().Name << " started=" << (s.Started() ? 1 : 0)
        << " fps=" << s.Fps() << " centre=" << s.CentreX() << "," << s.CentreY()
        << " datamode=" << s.Parameter(28) << " rowbin=" << s.Parameter(3);
    return out.str();
}

} // namespace

std::string ApplySimCommand(TSimDevice& device, const std::string& line) {
    std::istringstream in(line);
    std::string word;
    if (!(in >> word)) return "error: empty command";
    TSimShooter& shooter = device.Sensor().Shooter();
    using M = TSimShooter::TMode;
    if (word == "auto")
        shooter.SetMode(M::Auto);
    else if (word == "hold")
        shooter.SetMode(M::Hold);
    else if (word == "leave")
        shooter.SetMode(M::Leave);
    else if (word == "lower")
        shooter.SetMode(M::Lower);
    else if (word == "fire")
        shooter.FireNow();
    else if (word == "status")
        return Status(device);
    else if (word == "cant") {
        double degrees;
        // A missing or non-numeric argument fails the read, and an absolute value above 90 is
        // refused. The angle is stored in radians, so 45 becomes about 0.785.
        if (!(in >> degrees) || !std::isfinite(degrees) || std::fabs(degrees) > 90)
            return "error: cant needs degrees within -90..90";
        shooter.SetCant(degrees * 3.14159265358979323846 / 180.0);
    } else if (word == "path") {
        std::vector<TSimPathPoint> path;
        // Every remaining word must be a point, so one bad word rejects the whole path and the
        // shooter keeps its old one.
        while (in >> word) {
            TSimPathPoint p;
            if (!ParsePathPoint(word, p)) return "error: path point is T:X,Y, not " + word;
            path.push_back(p);
        }
        if (path.empty()) return "error: path needs at least one point";
        shooter.SetPath(std::move(path));
    } else if (word == "figure") {
        TSimFigure f;
        std::string kind;
        in >> kind;
        bool ok = false;
        // An unknown kind leaves ok false. Valid() then checks the numbers read, so "figure eight
        // 50 30 8" fails because 30 exceeds Base/2.
        if (kind == "eight")
            ok = bool(in >> f.Base >> f.Radius >> f.Thickness);
        else if (kind == "frame") {
            f.IsFrame = true;
            ok = bool(in >> f.Border >> f.FrameThickness);
        }
        if (!ok || !f.Valid()) return "error: figure eight B R W | figure frame BORDER THICKNESS";
        shooter.SetFigure(f);
    } else {
        return "error: unknown command " + word;
    }
    return "ok";
}
