/*
 * Measures shapes on one frame of an image and prints one tab-separated line of key=value fields
 * per shape, in the order given. ParseMeasureRequest collects the input, --frame, the image
 * operations and each shape with its coordinates. RunMeasure prepares the image with those
 * operations, selects the frame and sends each shape to its measuring function. Lines and angles
 * are worked out by annotation objects alone, while points and regions also read the modality
 * pixels. Output is printed only after every shape has succeeded, so a failure prints none of the
 * earlier lines.
 */
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "CliCommand.h"
#include "ImageOperations.h"
#include "annotation/MAngleObject.h"
#include "annotation/MDistanceObject.h"
#include "annotation/MEllipseObject.h"
#include "annotation/MRectObject.h"
#include "annotation/MeasureUnit.h"
#include "imaging/DCMImageObject.h"
#include "imaging/ImageCasts.h"
#include "imaging/ModalityPixels.h"

namespace {

// No image is near this wide; coordinates past it are refused.
constexpr double kFarthestCoordinate = 1e9;

// One shape to measure and its coordinates, image pixels after the operations.
struct Shape {
    // The option name without its leading "--"; `values` holds 2, 4 or 6 numbers to match.
    std::string kind; // "point", "line", "rect", "ellipse", "angle"
    std::vector<double> values;
};

struct MeasureRequest {
    std::string input;
    int frame = 0;
    std::vector<ImageOperation> operations;
    std::vector<Shape> shapes;
};

// Returns zero for any other argument, so the if-initialiser in ParseMeasureRequest lets it fall
// through to the operations and input.
size_t CoordinateCount(const std::string& option) {
    if (option == "--point")
        return 2;
    if (option == "--line" || option == "--rect" || option == "--ellipse")
        return 4;
    if (option == "--angle")
        return 6;
    return 0;
}

MeasureRequest ParseMeasureRequest(const std::vector<std::string>& args) {
    MeasureRequest request;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--frame") {
            long frame = CliParseInt(CliTakeValue(args, i), arg);
            if (frame < 0)
                throw CUsageError("--frame takes a frame number from 0");
            // Only the lower bound is checked here; RunMeasure checks the frame against the
            // image's frame count once the file is open.
            request.frame = static_cast<int>(frame);
        } else if (const size_t count = CoordinateCount(arg)) {
            // "--rect" becomes the kind "rect".
            Shape shape{arg.substr(2), {}};
            for (size_t n = 0; n < count; ++n) {
                const double value = CliParseDouble(CliTakeValue(args, i, arg), arg);
                // Measurements are kept in single precision: far beyond any image, squares and sums of
                // coordinates would overflow into infinities and NaN.
                if (!std::isfinite(value) || std::fabs(value) > kFarthestCoordinate)
                    throw CUsageError(arg + " takes coordinates from -1e9 to 1e9");
                shape.values.push_back(value);
            }
            // For rect and ellipse the four values are x, y, width and height; a negative size is
            // refused, but zero is allowed.
            if ((shape.kind == "rect" || shape.kind == "ellipse") &&
                (shape.values[2] < 0 || shape.values[3] < 0))
                throw CUsageError(arg + " takes a width and height that are not negative");
            request.shapes.push_back(shape);
        } else {
            ParseOperationOrInput(args, i, request.input, request.operations);
        }
    }
    if (request.input.empty())
        throw CUsageError("no input file");
    if (request.shapes.empty())
        throw CUsageError("nothing to measure (--point, --line, --rect, --ellipse or --angle)");
    return request;
}

std::string Number(double value) {
    return CliPrintable(FormatPixelNumber(value));
}

// Measurements the annotation objects keep in single precision, printed with the digits they hold.
std::string SingleNumber(float value) {
    // A figure that did not come out finite is no measurement: never printed as one.
    if (!std::isfinite(value))
        throw std::runtime_error("the measurement does not come out as a finite number");
    char text[32];
    // %.7g prints up to seven significant digits, about what a float holds: 1234.5678f prints as
    // 1234.568.
    std::snprintf(text, sizeof text, "%.7g", static_cast<double>(value));
    return text;
}

// The figures of every sample, joined with commas for colour images.
template <typename Field> std::string Samples(int samples, Field field) {
    std::string text;
    for (int sample = 0; sample < samples; ++sample)
        text += (sample ? "," : "") + Number(field(sample));
    return text;
}

std::string MeasurePoint(const CModalityPixels& pixels, const Shape& shape) {
    int column = 0, row = 0;
    // PixelAt maps the coordinates to a column and row; an empty string means outside the image,
    // which RunMeasure reports as an error.
    if (!pixels.PixelAt(Point{static_cast<float>(shape.values[0]), static_cast<float>(shape.values[1])},
                        column, row))
        return "";
    const int samples = pixels.GetSamples();
    return "x=" + std::to_string(column) + "\ty=" + std::to_string(row) +
           "\tvalue=" + Samples(samples, [&](int s) { return pixels.GetValue(column, row, s); }) +
           "\tstored=" +
           (pixels.HasStored() ? Samples(samples, [&](int s) { return pixels.GetStored(column, row, s); })
                               : "") +
           "\tunit=" + CliPrintable(pixels.GetUnit());
}

std::string MeasureRegion(CImageObject& image, const CModalityPixels& pixels, const Shape& shape) {
    // The x, y, width, height values become edges: "--rect 10 20 30 40" gives left 10, top 20,
    // right 40, bottom 60.
    const float left = static_cast<float>(shape.values[0]), top = static_cast<float>(shape.values[1]);
    const float right = static_cast<float>(shape.values[0] + shape.values[2]);
    const float bottom = static_cast<float>(shape.values[1] + shape.values[3]);
    const bool ellipse = shape.kind == "ellipse";
    std::shared_ptr<CAnnotationObject> annotation;
    if (ellipse)
        annotation = std::make_shared<CMEllipseObject>();
    else
        annotation = std::make_shared<CMRectObject>();
    annotation->SetImage(&image);
    annotation->SetRect(RectF{left, top, right, bottom});
    // The annotation yields the area in its measuring unit, while pixels.Measure computes the
    // value statistics separately over the same bounds.
    annotation->UpdateMeasurement();
    const auto statistics = pixels.Measure(ellipse ? RegionShape::Ellipse : RegionShape::Rectangle,
                                           RectF{left, top, right, bottom});
    const int samples = pixels.GetSamples();
    // With no pixels in the region, mean, sd, min and max print empty and n prints 0, yet the area
    // is still printed.
    const bool empty = statistics.empty() || statistics[0].count == 0;
    auto figure = [&](double RegionStatistics::*field) {
        return empty ? std::string() : Samples(samples, [&](int s) { return statistics[size_t(s)].*field; });
    };
    const CMeasureUnit unit = GetMeasureUnit(&image);
    return "mean=" + figure(&RegionStatistics::mean) + "\tsd=" + figure(&RegionStatistics::sd) +
           "\tmin=" + figure(&RegionStatistics::min) + "\tmax=" + figure(&RegionStatistics::max) +
           "\tn=" + std::to_string(statistics.empty() ? 0 : statistics[0].count) +
           "\tarea=" + SingleNumber(annotation->GetArea()) + "\tunit=" + CliPrintable(pixels.GetUnit()) +
           "\tarea_unit=" + CliPrintable(unit.area);
}

std::string MeasureLine(CImageObject& image, const Shape& shape) {
    CMDistanceObject line;
    line.SetImage(&image);
    // Unlike rect, the four values are taken as two end points, x1 y1 x2 y2, without adding.
    line.SetRect(RectF{static_cast<float>(shape.values[0]), static_cast<float>(shape.values[1]),
                       static_cast<float>(shape.values[2]), static_cast<float>(shape.values[3])});
    line.UpdateMeasurement();
    return "length=" + SingleNumber(line.GetMeasure()) +
           "\tunit=" + CliPrintable(GetMeasureUnit(&image).length);
}

std::string MeasureAngle(const Shape& shape) {
    CMAngleObject angle;
    auto point = [&](size_t i) {
        return Point{static_cast<float>(shape.values[i]), static_cast<float>(shape.values[i + 1])};
    };
    angle.SetFirstEnd(point(0));
    // The middle pair is the vertex: "--angle 0 0 5 5 10 0" puts the vertex at 5,5.
    angle.SetVertex(point(2));
    angle.SetSecondEnd(point(4));
    angle.UpdateMeasurement();
    return "angle=" + SingleNumber(angle.GetAngle());
}

} // namespace

int RunMeasure(const std::vector<std::string>& args) {
    MeasureRequest request = ParseMeasureRequest(args);
    auto image = PrepareImage(request.input, request.operations, request.frame);
    if (!image)
        return 1;
    if (CDCMImageObject* dicom = AsDicomImage(image.get())) {
        // The frame is checked only after opening; a picture file has only frame 0.
        if (request.frame >= dicom->GetFrameCount())
            return CliFail("no frame " + std::to_string(request.frame) + " in " + request.input);
        dicom->SetCurrentFrame(request.frame);
    } else if (request.frame != 0) {
        return CliFail("no frame " + std::to_string(request.frame) + " in " + request.input);
    }
    // Fetched once for all shapes and may be null; only points and regions then fail, lines and
    // angles do not need it.
    const auto pixels = image->GetModalityPixels();
    std::string output;
    for (const Shape& shape : request.shapes) {
        std::string line;
        if (shape.kind == "line") {
            line = MeasureLine(*image, shape);
        } else if (shape.kind == "angle") {
            line = MeasureAngle(shape);
        } else if (!pixels) {
            return CliFail("no pixel values can be read from " + request.input);
        } else if (shape.kind == "point") {
            line = MeasurePoint(*pixels, shape);
            if (line.empty())
                return CliFail("the point " + Number(shape.values[0]) + " " + Number(shape.values[1]) +
                               " lies outside the image");
        } else {
            line = MeasureRegion(*image, *pixels, shape);
        }
        output += line + "\n";
    }
    std::fputs(output.c_str(), stdout);
    return 0;
}
