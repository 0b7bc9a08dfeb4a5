#pragma once
// "restoreModel.dat", the restoration plugin's parameter file: a first line
// "tessaro-restore 1", then one "key value" pair per line (integers), '#' starting a comment.
//
//   kernel         size of the scratch and dust detector in working pixels: damage narrower
//                  than this stands out from it (odd, 3..31)
//   threshold      least contrast, in levels, a scratch or speck needs at all (1..255)
//   dilate         how far the found damage is widened before it is filled (0..8 pixels)
//   inpaintRadius  neighbourhood the filling draws from (1..20)
//   denoise        share of the photo's measured noise that is removed, in per cent (0..100);
//                  a photo without measurable noise is never smoothed
//
// Optional keys (files written before they existed keep working with their defaults):
//
//   contrast       how many times the local texture damage must stand out, in tenths (10..200)
//   minLength      shortest scratch, in working pixels (4..400)
//   maxDamage      largest share of the photo the damage may cover, in per mille (1..200)
//
// Every required key must appear once; unknown keys, repeated keys and values out of range are
// errors.

#include <cctype>
#include <cstdlib>
#include <string>

struct RestoreParameters {
    int kernel = 0;
    int threshold = 0;
    int dilate = 0;
    int inpaintRadius = 0;
    int denoise = 0;
    int contrast = 40;
    int minLength = 12;
    int maxDamage = 40;
};

// False with a reason in `error` when the text is not a valid parameter file.
inline bool parseRestoreModel(const char *data, size_t size, RestoreParameters &out,
                              std::string &error)
{
    constexpr size_t MaxSize = 64 * 1024;
    // Optional keys a file leaves out take their defaults.
    out = RestoreParameters();
    if (!data || size == 0) {
        error = "restore model is empty";
        return false;
    }
    if (size > MaxSize) {
        error = "restore model is too large";
        return false;
    }
    struct Field {
        const char *name;
        int *value;
        int min, max;
        bool required;
        bool seen;
    } fields[] = {
        {"kernel", &out.kernel, 3, 31, true, false},
        {"threshold", &out.threshold, 1, 255, true, false},
        {"dilate", &out.dilate, 0, 8, true, false},
        {"inpaintRadius", &out.inpaintRadius, 1, 20, true, false},
        {"denoise", &out.denoise, 0, 100, true, false},
        {"contrast", &out.contrast, 10, 200, false, false},
        {"minLength", &out.minLength, 4, 400, false, false},
        {"maxDamage", &out.maxDamage, 1, 200, false, false},
    };

    size_t pos = 0;
    int lineNumber = 0;
    bool header = false;
    while (pos < size) {
        size_t end = pos;
        while (end < size && data[end] != '\n')
            ++end;
        std::string line(data + pos, end - pos);
        pos = end + 1;
        ++lineNumber;
        if (const size_t hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
            line.pop_back();
        size_t start = 0;
        while (start < line.size() && std::isspace(static_cast<unsigned char>(line[start])))
            ++start;
        line.erase(0, start);
        if (line.empty())
            continue;
        if (line.find('\0') != std::string::npos) {
            error = "restore model line " + std::to_string(lineNumber) + " holds a NUL byte";
            return false;
        }
        if (!header) {
            if (line != "tessaro-restore 1") {
                error = "restore model has no \"tessaro-restore 1\" header";
                return false;
            }
            header = true;
            continue;
        }
        const size_t blank = line.find_first_of(" \t");
        if (blank == std::string::npos) {
            error = "restore model line " + std::to_string(lineNumber) + " has no value";
            return false;
        }
        const std::string key = line.substr(0, blank);
        std::string value = line.substr(blank + 1);
        while (!value.empty() && std::isspace(static_cast<unsigned char>(value.front())))
            value.erase(0, 1);
        Field *field = nullptr;
        for (Field &f : fields)
            if (key == f.name)
                field = &f;
        if (!field) {
            error = "restore model has an unknown key \"" + key.substr(0, 40) + "\"";
            return false;
        }
        if (field->seen) {
            error = "restore model repeats \"" + key + "\"";
            return false;
        }
        if (value.empty() || value.size() > 6) {
            error = "restore model value of \"" + key + "\" is not a number";
            return false;
        }
        size_t i = (value[0] == '-') ? 1 : 0;
        if (i == value.size()) {
            error = "restore model value of \"" + key + "\" is not a number";
            return false;
        }
        for (; i < value.size(); ++i) {
            if (!std::isdigit(static_cast<unsigned char>(value[i]))) {
                error = "restore model value of \"" + key + "\" is not a number";
                return false;
            }
        }
        const int number = std::atoi(value.c_str());
        if (number < field->min || number > field->max) {
            error = "restore model value of \"" + key + "\" is out of range";
            return false;
        }
        *field->value = number;
        field->seen = true;
    }
    if (!header) {
        error = "restore model has no \"tessaro-restore 1\" header";
        return false;
    }
    for (const Field &f : fields) {
        if (f.required && !f.seen) {
            error = std::string("restore model lacks \"") + f.name + "\"";
            return false;
        }
    }
    if (out.kernel % 2 == 0) {
        error = "restore model kernel must be odd";
        return false;
    }
    return true;
}
