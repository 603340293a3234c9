#version 120
// Third shadow pass: the vertical Gaussian blur, tinted with the shadow's
// colour; the result is premultiplied, its alpha the blurred coverage.
uniform sampler2D texUnit0;
uniform float radius;
uniform float sigma;
uniform float shadowTextureHeight;
uniform vec4 shadowColour;

void main()
{
    vec2 centre = gl_TexCoord[0].st;
    int reach = int(min(ceil(radius), 64.0));
    float coverage;
    if (reach <= 0) {
        coverage = texture2D(texUnit0, centre).a;
    } else {
        float step = 1.0 / shadowTextureHeight;
        float spread = 2.0 * sigma * sigma;
        float sum = 0.0;
        float weights = 0.0;
        for (int i = -reach; i <= reach; ++i) {
            float y = float(i);
            float weight = exp(-(y * y) / spread);
            sum += weight * texture2D(texUnit0, centre + vec2(0.0, y * step)).a;
            weights += weight;
        }
        coverage = sum / weights;
    }
    gl_FragColor = vec4(shadowColour.rgb * coverage, coverage);
}
