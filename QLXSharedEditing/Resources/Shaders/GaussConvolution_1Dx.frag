#version 120
// Second shadow pass: a horizontal Gaussian blur of the silhouette, "radius"
// texels to either side with the deviation "sigma" (both in texels).
uniform sampler2D texUnit0;
uniform float radius;
uniform float sigma;
uniform float shadowTextureWidth;

void main()
{
    vec2 centre = gl_TexCoord[0].st;
    int reach = int(min(ceil(radius), 64.0));
    if (reach <= 0) {
        gl_FragColor = texture2D(texUnit0, centre);
        return;
    }
    float step = 1.0 / shadowTextureWidth;
    float spread = 2.0 * sigma * sigma;
    vec4 sum = vec4(0.0);
    float weights = 0.0;
    for (int i = -reach; i <= reach; ++i) {
        float x = float(i);
        float weight = exp(-(x * x) / spread);
        sum += weight * texture2D(texUnit0, centre + vec2(x * step, 0.0));
        weights += weight;
    }
    gl_FragColor = sum / weights;
}
